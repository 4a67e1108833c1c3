#include "naming/preview_answer.h"

#include "naming/previews.h"
#include "support/record.h"

namespace tarnwick {

namespace {

// Room for the answer, about what it takes: each preview holds its path, its file name and two shorter
// texts made from that name, and some 160 bytes of keys and values. Room left over is never touched;
// too little only costs a copy as the text grows.
std::size_t answer_room(std::vector<std::string> const& paths, std::string const& pattern)
{
    std::size_t room = 2;
    for (std::string const& path : paths)
        room += 3 * path.size() + pattern.size() + 160;
    return room;
}

}

json::WrittenJson preview_renames_answer(json::Writer writer, std::vector<std::string> paths,
    std::vector<std::string> learned_filters, std::string pattern)
{
    writer.reserve(writer.text().size() + answer_room(paths, pattern));
    PreviewWalk walk(std::move(paths), learned_filters, std::move(pattern));
    writer.begin_array();
    while (auto const* local = walk.next())
        json::write(writer, local->preview);
    writer.end_array();
    return { writer.take() };
}

}

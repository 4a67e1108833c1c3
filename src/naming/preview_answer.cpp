#include "naming/preview_answer.h"

#include "naming/previews.h"
#include "support/record.h"

#include <malloc.h>

namespace tarnwick {

namespace {

// Every so many paths let go, the freed memory goes back to the system; else the heap would keep it
// while the answer grows beside it.
constexpr std::size_t RELEASE_EVERY = 1 << 16;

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
    LearnedWords const learned(learned_filters);
    writer.reserve(writer.text().size() + answer_room(paths, pattern));
    writer.begin_array();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (auto const file = preview_file(paths[index]))
            json::write(writer, build_preview(*file, learned, pattern));
        std::string().swap(paths[index]);
        if ((index + 1) % RELEASE_EVERY == 0)
            malloc_trim(0);
    }
    writer.end_array();
    return { writer.take() };
}

}

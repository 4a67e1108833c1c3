// Prints, as JSON, the description of every record the page receives or sends: each record's fields in
// field order with their JSON kinds (a std::optional member is of the kind "optional"), each enumeration's
// names, and the settings record's native defaults. bridge_records.test.mjs holds ui/src/ipc/types.ts and
// the page's settings defaults against it.
#include "commands/settings.h"
#include "naming/health.h"
#include "naming/learning_engine.h"
#include "naming/movie_records.h"
#include "support/json_writer.h"
#include "support/record.h"
#include "tmdb/client.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tarnwick {

namespace {

struct Catalogue;

// A described type met in a field, with the writer of its description.
struct Described {
    std::string_view name;
    void (*write)(json::Writer&, Catalogue&);
};

// The described types met so far, each once, in the order they were first met.
struct Catalogue {
    std::vector<Described> records;
    std::vector<Described> enumerations;
};

void add(std::vector<Described>& list, Described described)
{
    if (std::ranges::none_of(list, [&](Described const& known) { return known.name == described.name; }))
        list.push_back(described);
}

void write_kind(json::Writer& writer, std::string_view kind)
{
    writer.begin_object();
    writer.key("kind");
    writer.string(kind);
    writer.end_object();
}

void write_named_kind(json::Writer& writer, std::string_view kind, std::string_view key, std::string_view name)
{
    writer.begin_object();
    writer.key("kind");
    writer.string(kind);
    writer.key(key);
    writer.string(name);
    writer.end_object();
}

// The JSON kind of a member type, as `Codec<T>` reads and writes it; a described type it names joins the catalogue.
template<typename T>
struct Kind;

template<typename T>
void write_nested_kind(json::Writer& writer, std::string_view kind, Catalogue& catalogue)
{
    writer.begin_object();
    writer.key("kind");
    writer.string(kind);
    writer.key("of");
    Kind<T>::write(writer, catalogue);
    writer.end_object();
}

template<>
struct Kind<std::string> {
    static void write(json::Writer& writer, Catalogue&) { write_kind(writer, "text"); }
};

template<>
struct Kind<bool> {
    static void write(json::Writer& writer, Catalogue&) { write_kind(writer, "boolean"); }
};

// The integers a record may hold (u8, u32, u64, i64), named by their sign and width.
template<std::integral Integer>
struct Kind<Integer> {
    static void write(json::Writer& writer, Catalogue&)
    {
        auto const range = (std::is_signed_v<Integer> ? "i" : "u") + std::to_string(8 * sizeof(Integer));
        write_named_kind(writer, "integer", "range", range);
    }
};

// Written as null when not finite.
template<>
struct Kind<double> {
    static void write(json::Writer& writer, Catalogue&) { write_kind(writer, "number"); }
};

template<typename T>
struct Kind<std::optional<T>> {
    static void write(json::Writer& writer, Catalogue& catalogue) { write_nested_kind<T>(writer, "optional", catalogue); }
};

template<typename T>
struct Kind<std::vector<T>> {
    static void write(json::Writer& writer, Catalogue& catalogue) { write_nested_kind<T>(writer, "list", catalogue); }
};

template<typename T>
struct Kind<std::map<std::string, T>> {
    static void write(json::Writer& writer, Catalogue& catalogue) { write_nested_kind<T>(writer, "map", catalogue); }
};

template<typename T>
struct Kind<std::unordered_map<std::string, T>> {
    static void write(json::Writer& writer, Catalogue& catalogue) { write_nested_kind<T>(writer, "map", catalogue); }
};

template<typename Record, typename Member>
void write_field(json::Writer& writer, Catalogue& catalogue, json::Field<Record, Member> const& field)
{
    writer.begin_object();
    writer.key("name");
    writer.string(field.name);
    writer.key("type");
    Kind<Member>::write(writer, catalogue);
    writer.end_object();
}

template<json::DescribedRecord Record>
void write_record(json::Writer& writer, Catalogue& catalogue)
{
    writer.begin_array();
    std::apply([&](auto const&... fields) { (write_field(writer, catalogue, fields), ...); },
        describe(json::Tag<Record> {}).fields);
    writer.end_array();
}

template<json::DescribedEnum Enum>
void write_enumeration(json::Writer& writer, Catalogue&)
{
    writer.begin_array();
    for (auto const& variant : describe(json::Tag<Enum> {}).variants)
        writer.string(variant.name);
    writer.end_array();
}

template<json::DescribedRecord Record>
void add_record(Catalogue& catalogue)
{
    add(catalogue.records, { describe(json::Tag<Record> {}).name, &write_record<Record> });
}

template<json::DescribedRecord Record>
struct Kind<Record> {
    static void write(json::Writer& writer, Catalogue& catalogue)
    {
        add_record<Record>(catalogue);
        write_named_kind(writer, "record", "name", describe(json::Tag<Record> {}).name);
    }
};

template<json::DescribedEnum Enum>
struct Kind<Enum> {
    static void write(json::Writer& writer, Catalogue& catalogue)
    {
        auto const name = describe(json::Tag<Enum> {}).name;
        add(catalogue.enumerations, { name, &write_enumeration<Enum> });
        write_named_kind(writer, "enumeration", "name", name);
    }
};

// The records of the page's calls, as arguments or answers; the records and enumerations they hold follow.
template<typename... Record>
Catalogue bridged_records()
{
    Catalogue catalogue;
    (add_record<Record>(catalogue), ...);
    return catalogue;
}

// Writing a record may meet further described types, which join the end of their list and are written in turn.
void write_described(json::Writer& writer, Catalogue& catalogue, std::vector<Described> const& list)
{
    writer.begin_object();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Described const described = list[i];
        writer.key(described.name);
        described.write(writer, catalogue);
    }
    writer.end_object();
}

}

}

int main()
{
    using namespace tarnwick;
    auto catalogue = bridged_records<AppSettings, VideoFile, RenamePreview, RenameJob, RenameResult, TmdbSearchResult,
        TmdbImages, PatternEntry, CollectionHealth>();
    json::Writer writer(json::Indent {});
    writer.begin_object();
    writer.key("records");
    write_described(writer, catalogue, catalogue.records);
    writer.key("enumerations");
    write_described(writer, catalogue, catalogue.enumerations);
    writer.key("settings_defaults");
    json::write(writer, AppSettings {});
    writer.end_object();
    std::puts(writer.text().c_str());
}

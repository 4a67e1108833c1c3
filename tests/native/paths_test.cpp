/*
 * Checks the path helpers purely on text, with no file system access. Tables give, for each path,
 * the expected file name, extension and stem, or the parent. text_of turns each optional view into
 * an optional owned string, so that nullopt ("no such part") stays distinct from an empty part.
 * join is checked separately for the separator it inserts.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace base;

namespace {

using Text = std::optional<std::string>;

// Copying into an owned string lets EXPECT_EQ compare and print the text. It keeps "/m/Movie."
// (extension "") apart from "/m/README" (no extension).
Text text_of(std::optional<std::string_view> value)
{
    if (!value)
        return std::nullopt;
    return std::string(*value);
}

TEST(Paths, SplitsFileNameExtensionAndStem)
{
    struct Row {
        char const* path;
        Text file_name;
        Text extension;
        Text stem;
    };
    // A leading dot does not start an extension: ".mkv" is all stem, while ".a.mkv" splits at its
    // last dot. For "/m/..." the last dot leaves extension "" and stem "..". Trailing "/" and "/."
    // components are skipped, and ".", "..", "" and roots have no file name at all.
    std::vector<Row> const rows = {
        { "/m/Movie.MKV", "Movie.MKV", "MKV", "Movie" },
        { "/m/Movie.2012.mkv", "Movie.2012.mkv", "mkv", "Movie.2012" },
        { "/m/movie.mkv.part", "movie.mkv.part", "part", "movie.mkv" },
        { "/m/.mkv", ".mkv", std::nullopt, ".mkv" },
        { "/m/.a.mkv", ".a.mkv", "mkv", ".a" },
        { "/m/README", "README", std::nullopt, "README" },
        { "/m/Movie.", "Movie.", "", "Movie" },
        { "/m/...", "...", "", ".." },
        { "/m/Extras.mkv/", "Extras.mkv", "mkv", "Extras" },
        { "/m/a.mkv//", "a.mkv", "mkv", "a" },
        { "/m/a.mkv/.", "a.mkv", "mkv", "a" },
        { "a.mkv", "a.mkv", "mkv", "a" },
        { "/m/..", std::nullopt, std::nullopt, std::nullopt },
        { "..", std::nullopt, std::nullopt, std::nullopt },
        { "/", std::nullopt, std::nullopt, std::nullopt },
        { "//", std::nullopt, std::nullopt, std::nullopt },
        { ".", std::nullopt, std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt, std::nullopt },
        // The backslash is an ordinary character here.
        { "C:\\Movies\\Heat.mkv", "C:\\Movies\\Heat.mkv", "mkv", "C:\\Movies\\Heat" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(text_of(paths::file_name(row.path)), row.file_name);
        EXPECT_EQ(text_of(paths::extension(row.path)), row.extension);
        EXPECT_EQ(text_of(paths::stem(row.path)), row.stem);
    }
}

TEST(Paths, ParentDropsTheLastComponent)
{
    struct Row {
        char const* path;
        Text parent;
    };
    // A bare name has the empty parent rather than none; "m/.." gives "m", so ".." is dropped as
    // text and not resolved; "/" and "" have no parent.
    std::vector<Row> const rows = {
        { "/m/a.mkv", "/m" },
        { "/m//a.mkv", "/m" },
        { "/m/a.mkv/", "/m" },
        { "/a.mkv", "/" },
        { "a.mkv", "" },
        { "m/..", "m" },
        { "/", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(text_of(paths::parent(row.path)), row.parent);
    }
}

TEST(Paths, JoinInsertsOneSeparatorOnlyWhenNeeded)
{
    // A separator is added only when the base is non-empty and does not already end in "/", so "/"
    // joins to "/a.mkv" and "" adds nothing.
    EXPECT_EQ(paths::join("/m", "a.mkv"), "/m/a.mkv");
    EXPECT_EQ(paths::join("/m/", "a.mkv"), "/m/a.mkv");
    EXPECT_EQ(paths::join("/", "a.mkv"), "/a.mkv");
    EXPECT_EQ(paths::join("", "a.mkv"), "a.mkv");
}

}

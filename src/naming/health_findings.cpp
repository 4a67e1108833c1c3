#include "naming/health_findings.h"

#include "support/byte_order.h"
#include "support/duplicate_key.h"
#include "support/lower_into.h"
#include "support/text.h"
#include "support/word_table.h"

#include "base/paths.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace tarnwick {

namespace {

// The kinds of finding, numbered in the byte order of their names, so that sorting by number sorts by name.
enum class Kind : std::uint8_t {
    EditionTag,
    MissingNfo,
    SuspectedDuplicate,
};

constexpr std::array<std::string_view, 3> KIND_NAMES = { "edition_tag", "missing_nfo", "suspected_duplicate" };
static_assert(std::ranges::is_sorted(KIND_NAMES));

constexpr std::string_view MISSING_NFO_DETAIL = "No NFO file found alongside this video";

constexpr WordTable EDITION_TAG_TABLE(EDITION_TAGS);

// The stem of a walked file's name when it is valid UTF-8, else the empty text. Every walked name has an extension,
// so its stem ends before its last ".".
std::string_view valid_stem(std::string_view name)
{
    auto const stem = name.substr(0, name.rfind('.'));
    return text::is_valid_utf8(stem) ? stem : std::string_view {};
}

std::string edition_detail(std::string_view tag)
{
    std::string detail = "Edition tag detected: \"";
    detail.append(tag);
    detail.append("\" \u2014 consider folder-based edition layout");
    return detail;
}

std::string duplicate_detail(std::string_view key, WalkResult const& walk, std::vector<std::size_t> const& members)
{
    std::string detail = "Suspected duplicate of \"";
    detail.append(key);
    detail.append("\": ");
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            detail.append(", ");
        std::string_view const name = walk.name(walk.files[members[i]].name);
        if (text::is_valid_utf8(name))
            detail.append(name);
        else
            detail.append(text::lossy_utf8(name));
    }
    return detail;
}

// One finding before it becomes a HealthIssue: the file, the kind, and for an edition tag the index of the
// tag, for a duplicate the index of the shared group.
struct Finding {
    std::size_t file;
    Kind kind;
    std::size_t detail;
};

struct SharedGroup {
    std::string_view key;
    std::vector<std::size_t> members;
};

// The duplicate keys of the walked files, back to back in one text, and the groups they form, in the order
// their keys first appear, so that nothing depends on hash order.
class DuplicateGroups {
public:
    explicit DuplicateGroups(std::size_t files) { m_key_of_file.reserve(files); }

    // Takes the key of the next file, in walk order, from the stem of its name.
    void add(std::string_view stem, StemForm form)
    {
        std::size_t const start = m_keys.size();
        m_builder.append(stem, form, m_keys);
        m_key_of_file.push_back(NameRef { start, m_keys.size() - start });
    }

    // The groups of two or more files, in the order their keys first appeared, with their members in walk order.
    // The keys are views of this object's text.
    [[nodiscard]] std::vector<SharedGroup> shared_groups() const
    {
        std::unordered_map<std::string_view, std::size_t> group_of_key;
        group_of_key.reserve(m_key_of_file.size());
        std::vector<std::string_view> keys;
        std::vector<std::size_t> group_of_file;
        group_of_file.reserve(m_key_of_file.size());
        for (auto const ref : m_key_of_file) {
            auto const key = std::string_view(m_keys).substr(ref.start, ref.size);
            auto const [found, added] = group_of_key.try_emplace(key, keys.size());
            if (added)
                keys.push_back(key);
            group_of_file.push_back(found->second);
        }

        constexpr std::size_t NOT_SHARED = static_cast<std::size_t>(-1);
        std::vector<std::size_t> slot(keys.size());
        for (auto const group : group_of_file)
            ++slot[group];
        std::vector<SharedGroup> shared;
        for (std::size_t group = 0; group < keys.size(); ++group) {
            if (slot[group] < 2) {
                slot[group] = NOT_SHARED;
                continue;
            }
            shared.push_back(SharedGroup { keys[group], {} });
            shared.back().members.reserve(slot[group]);
            slot[group] = shared.size() - 1;
        }
        for (std::size_t file = 0; file < group_of_file.size(); ++file) {
            auto const index = slot[group_of_file[file]];
            if (index != NOT_SHARED)
                shared[index].members.push_back(file);
        }
        return shared;
    }

private:
    std::string m_keys;
    std::vector<NameRef> m_key_of_file;
    DuplicateKeyBuilder m_builder;
};

// The findings as the report gives them: kind names, path texts and detail texts. A path or detail text is
// copied into all but its last finding, which takes it over.
std::vector<HealthIssue> issues_of(std::vector<Finding> const& findings, std::vector<std::string>& texts,
    std::vector<std::string>& duplicate_details)
{
    std::vector<std::size_t> path_uses(texts.size());
    std::vector<std::size_t> detail_uses(duplicate_details.size());
    for (auto const& finding : findings) {
        ++path_uses[finding.file];
        if (finding.kind == Kind::SuspectedDuplicate)
            ++detail_uses[finding.detail];
    }
    auto const take = [](std::string& text, std::size_t& uses) -> std::string {
        if (--uses == 0)
            return std::move(text);
        return text;
    };

    std::array<std::string, EDITION_TAGS.size()> edition_details;
    for (std::size_t tag = 0; tag < EDITION_TAGS.size(); ++tag)
        edition_details[tag] = edition_detail(EDITION_TAGS[tag]);

    auto const detail = [&](Finding const& finding) -> std::string {
        if (finding.kind == Kind::EditionTag)
            return edition_details[finding.detail];
        if (finding.kind == Kind::MissingNfo)
            return std::string(MISSING_NFO_DETAIL);
        return take(duplicate_details[finding.detail], detail_uses[finding.detail]);
    };
    std::vector<HealthIssue> issues;
    issues.reserve(findings.size());
    for (auto const& finding : findings) {
        issues.push_back(HealthIssue { std::string(KIND_NAMES[static_cast<std::size_t>(finding.kind)]),
            take(texts[finding.file], path_uses[finding.file]), detail(finding) });
    }
    return issues;
}

// The path of every walked file in lossy UTF-8 form. A separator is ASCII and ends every ill-formed part before
// it, so the lossy form of a path is the lossy form of its folder joined with that of its name.
std::vector<std::string> path_texts(WalkResult const& walk)
{
    std::vector<std::string> folders;
    folders.reserve(walk.folders.size());
    for (auto const& folder : walk.folders)
        folders.push_back(text::lossy_utf8(folder));
    std::vector<std::string> texts;
    texts.reserve(walk.files.size());
    for (auto const& file : walk.files) {
        std::string_view const name = walk.name(file.name);
        std::string_view const folder = folders[file.folder];
        std::string const lossy_name = text::is_valid_utf8(name) ? std::string {} : text::lossy_utf8(name);
        std::string_view const text_name = lossy_name.empty() ? name : lossy_name;
        // The folder's text ends in a separator only when it is the folder as given and was given so.
        bool const separated = folder.ends_with(base::paths::SEPARATOR);
        std::string& path_text = texts.emplace_back();
        path_text.reserve(folder.size() + (separated ? 0 : 1) + text_name.size());
        path_text.append(folder);
        if (!separated)
            path_text.push_back(base::paths::SEPARATOR);
        path_text.append(text_name);
    }
    return texts;
}

// For every file in walk order: a missing NFO and an edition tag become findings, its duplicate key joins `groups`.
void add_file_findings(WalkResult const& walk, std::vector<Finding>& findings, DuplicateGroups& groups)
{
    NfoIndex const nfos(walk);
    std::string lowered;
    for (std::size_t index = 0; index < walk.files.size(); ++index) {
        FoundFile const& file = walk.files[index];
        std::string_view const stem = valid_stem(walk.name(file.name));

        if (!nfos.has_nfo(file))
            findings.push_back(Finding { index, Kind::MissingNfo, 0 });
        bool const ascii = text::lower_into(stem, lowered);
        if (auto const tag = EDITION_TAG_TABLE.first_contained(lowered))
            findings.push_back(Finding { index, Kind::EditionTag, *tag });
        if (ascii)
            groups.add(lowered, StemForm::AsciiLowered);
        else
            groups.add(stem, StemForm::AsGiven);
    }
}

// A duplicate finding for every member of every group of two or more; gives the groups' detail texts by group index.
std::vector<std::string> add_duplicate_findings(
    WalkResult const& walk, DuplicateGroups const& groups, std::vector<Finding>& findings)
{
    auto const shared = groups.shared_groups();
    std::vector<std::string> details;
    details.reserve(shared.size());
    for (std::size_t group = 0; group < shared.size(); ++group) {
        details.push_back(duplicate_detail(shared[group].key, walk, shared[group].members));
        for (auto const member : shared[group].members)
            findings.push_back(Finding { member, Kind::SuspectedDuplicate, group });
    }
    return details;
}

// Sorts the findings stably by the bytes of their paths, then by kind, and keeps the first of each path and kind.
// Sorting by rank and kind number is sorting by the bytes of path and kind, with cheap comparisons.
void sort_by_path_and_kind(std::vector<Finding>& findings, std::vector<std::size_t> const& path_ranks)
{
    std::stable_sort(findings.begin(), findings.end(), [&](Finding const& a, Finding const& b) {
        if (path_ranks[a.file] != path_ranks[b.file])
            return path_ranks[a.file] < path_ranks[b.file];
        return a.kind < b.kind;
    });
    auto const same_finding = [&](Finding const& a, Finding const& b) {
        return path_ranks[a.file] == path_ranks[b.file] && a.kind == b.kind;
    };
    findings.erase(std::unique(findings.begin(), findings.end(), same_finding), findings.end());
}

}

std::vector<HealthIssue> find_health_issues(WalkResult const& walk, std::string_view folder)
{
    std::vector<Finding> findings;
    DuplicateGroups groups(walk.files.size());
    add_file_findings(walk, findings, groups);
    auto details = add_duplicate_findings(walk, groups, findings);

    auto texts = path_texts(walk);
    // Every path begins with the folder path as given, in lossy form.
    sort_by_path_and_kind(findings, byte_order::ranks(texts, text::lossy_utf8(folder).size()));
    return issues_of(findings, texts, details);
}

}

// embed_assets: the build step that turns the built page, app.conf.json and capabilities/main.json into
// one generated source: the brotli-compressed asset table, the window icon's pixels and build_context.
//
//   embed_assets --dist ui/dist --config app.conf.json --capabilities capabilities/main.json
//                --icon icons/32x32.png --output build/generated/app_context.cpp

#include "core/mime_type.h"

#include <brotli/encode.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int WINDOW_ICON_SIZE = 32;
constexpr std::size_t WINDOW_ICON_BYTES = WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4;
constexpr std::size_t LITERAL_LINE_BYTES = 96;

// Permission sets resolved at build time into the operations they grant.
std::map<std::string, std::vector<std::string>> const PERMISSION_SETS {
    { "store:default",
        { "store:allow-clear", "store:allow-delete", "store:allow-entries", "store:allow-get", "store:allow-get-store",
            "store:allow-has", "store:allow-keys", "store:allow-length", "store:allow-load", "store:allow-reload",
            "store:allow-reset", "store:allow-save", "store:allow-set", "store:allow-values" } },
};

struct Failure {
    std::string message;
};

struct EmbeddedFile {
    std::string key;
    std::string mime_type;
    std::string compressed;
    std::size_t decoded_size { 0 };
};

struct Permission {
    std::string identifier;
    std::vector<std::string> urls;
};

std::string read_file(fs::path const& path)
{
    std::ifstream input { path, std::ios::binary };
    if (!input)
        throw Failure { "cannot read " + path.string() + ": " + std::strerror(errno) };
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

Json read_json(fs::path const& path)
{
    Json parsed = Json::parse(read_file(path), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw Failure { path.string() + " is not a JSON object" };
    return parsed;
}

// A member of a configuration object that must be there with the given type.
Json const& member(Json const& object, char const* name, Json::value_t type, std::string const& where)
{
    auto const found = object.find(name);
    bool const number_ok = type == Json::value_t::number_unsigned && found != object.end() && found->is_number_unsigned();
    if (found == object.end() || (found->type() != type && !number_ok))
        throw Failure { where + ": \"" + name + "\" is missing or has the wrong type" };
    return *found;
}

std::string compress(std::string const& bytes, std::string_view mime_type)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0)
        size = bytes.size() + 1024;
    std::string compressed(size, '\0');
    BrotliEncoderMode const mode = mime_type.starts_with("font/") ? BROTLI_MODE_FONT
        : (mime_type.starts_with("text/") || mime_type.ends_with("json") || mime_type.ends_with("xml"))
        ? BROTLI_MODE_TEXT
        : BROTLI_MODE_GENERIC;
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, bytes.size(),
            reinterpret_cast<std::uint8_t const*>(bytes.data()), &size, reinterpret_cast<std::uint8_t*>(compressed.data())))
        throw Failure { "brotli compression failed" };
    compressed.resize(size);
    return compressed;
}

std::vector<EmbeddedFile> embed_dist(fs::path const& dist)
{
    if (!fs::is_regular_file(dist / "index.html"))
        throw Failure { "no built page at " + (dist / "index.html").string() + " (run npm run build in ui/)" };
    std::vector<EmbeddedFile> files;
    for (auto const& entry : fs::recursive_directory_iterator { dist }) {
        if (!entry.is_regular_file())
            continue;
        std::string const key = "/" + fs::relative(entry.path(), dist).generic_string();
        std::string const bytes = read_file(entry.path());
        std::string const mime_type { shell::detail::mime_type_for(key) };
        files.push_back(EmbeddedFile { key, mime_type, compress(bytes, mime_type), bytes.size() });
    }
    // The shell finds assets by binary search over the keys' bytes.
    std::sort(files.begin(), files.end(), [](auto const& a, auto const& b) { return a.key < b.key; });
    return files;
}

// The icon's pixels as 32 by 32 RGBA, decoded by ImageMagick's convert.
std::string window_icon_pixels(fs::path const& icon)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        throw Failure { std::string { "pipe: " } + std::strerror(errno) };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::string const input = icon.string();
    std::string const size = std::to_string(WINDOW_ICON_SIZE) + "x" + std::to_string(WINDOW_ICON_SIZE) + "!";
    std::vector<char const*> arguments { "convert", input.c_str(), "-background", "none", "-resize", size.c_str(),
        "-depth", "8", "rgba:-", nullptr };
    pid_t child = 0;
    int const spawned = posix_spawnp(&child, "convert", &actions, nullptr, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        throw Failure { std::string { "cannot run convert (ImageMagick) to decode the icon: " } + std::strerror(spawned) };
    }
    std::string pixels;
    char buffer[8192];
    for (;;) {
        ssize_t const count = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pixels.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || pixels.size() != WINDOW_ICON_BYTES)
        throw Failure { "convert could not decode " + input + " into " + std::to_string(WINDOW_ICON_BYTES) + " bytes of RGBA" };
    return pixels;
}

std::vector<Permission> read_permissions(Json const& capability, std::string const& where)
{
    std::vector<Permission> permissions;
    for (Json const& entry : member(capability, "permissions", Json::value_t::array, where)) {
        if (entry.is_string()) {
            std::string const identifier = entry.get<std::string>();
            if (auto set = PERMISSION_SETS.find(identifier); set != PERMISSION_SETS.end()) {
                for (auto const& granted : set->second)
                    permissions.push_back(Permission { granted, {} });
            } else {
                permissions.push_back(Permission { identifier, {} });
            }
            continue;
        }
        if (!entry.is_object())
            throw Failure { where + ": a permission is a text or an object" };
        Permission permission { member(entry, "identifier", Json::value_t::string, where).get<std::string>(), {} };
        if (auto allow = entry.find("allow"); allow != entry.end()) {
            if (!allow->is_array())
                throw Failure { where + ": \"allow\" of " + permission.identifier + " must be a list" };
            for (Json const& scope : *allow)
                permission.urls.push_back(member(scope, "url", Json::value_t::string, where).get<std::string>());
        }
        permissions.push_back(std::move(permission));
    }
    return permissions;
}

// C++ text for any value: a string literal, always valid UTF-8 free of raw control characters.
std::string literal(std::string_view text)
{
    return Json(std::string { text }).dump();
}

// A byte array as string-literal pieces; octal escapes are always three digits, so a following digit
// cannot join them.
void write_bytes(std::ostream& out, std::string const& bytes)
{
    for (std::size_t offset = 0; offset < bytes.size() || offset == 0; offset += LITERAL_LINE_BYTES) {
        out << "    \"";
        std::size_t const end = std::min(bytes.size(), offset + LITERAL_LINE_BYTES);
        for (std::size_t index = offset; index < end; ++index) {
            auto const c = static_cast<unsigned char>(bytes[index]);
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
                out << static_cast<char>(c);
            } else {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\%03o", c);
                out << escape;
            }
        }
        out << "\"\n";
        if (bytes.empty())
            break;
    }
}

std::string generate(std::vector<EmbeddedFile> const& files, Json const& config, Json const& capability,
    std::string const& icon_pixels)
{
    std::string const config_where = "app.conf.json";
    std::string const capability_where = "capabilities/main.json";
    Json const& app = member(config, "app", Json::value_t::object, config_where);
    Json const& build = member(config, "build", Json::value_t::object, config_where);
    std::vector<std::string> window_patterns;
    for (Json const& pattern : member(capability, "windows", Json::value_t::array, capability_where)) {
        if (!pattern.is_string())
            throw Failure { capability_where + ": a window pattern is a text" };
        window_patterns.push_back(pattern.get<std::string>());
    }
    if (window_patterns.size() != 1)
        throw Failure { capability_where + ": the capability names exactly one window pattern" };
    std::vector<Permission> const permissions = read_permissions(capability, capability_where);

    std::ostringstream out;
    out << "// Generated by tools/embed_assets from ui/dist, app.conf.json and capabilities/main.json; do not edit.\n"
        << "#include \"commands/app_context.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
    for (std::size_t index = 0; index < files.size(); ++index) {
        out << "// " << files[index].key << "\n";
        out << "constexpr std::uint8_t ASSET_" << index << "[" << files[index].compressed.size() + 1 << "] =\n";
        write_bytes(out, files[index].compressed);
        out << "    ;\n\n";
    }
    out << "constexpr shell::Asset ASSETS[] = {\n";
    for (std::size_t index = 0; index < files.size(); ++index) {
        auto const& file = files[index];
        out << "    { " << literal(file.key) << ", " << literal(file.mime_type) << ", { ASSET_" << index << ", "
            << file.compressed.size() << " }, " << file.decoded_size << " },\n";
    }
    out << "};\n\n";
    out << "constexpr std::uint8_t WINDOW_ICON_RGBA[" << icon_pixels.size() + 1 << "] =\n";
    write_bytes(out, icon_pixels);
    out << "    ;\n\n}\n\nnamespace tarnwick {\n\n";

    out << "shell::AssetRecord const& embedded_assets()\n{\n    static shell::AssetRecord const record { ASSETS };\n"
        << "    return record;\n}\n\n";
    out << "std::string window_label_pattern()\n{\n    return " << literal(window_patterns.front()) << ";\n}\n\n";
    out << "shell::Context build_context(shell::AssetRecord const& assets)\n{\n    shell::Context context;\n";
    out << "    context.config.product_name = " << literal(member(config, "productName", Json::value_t::string, config_where).get<std::string>()) << ";\n";
    out << "    context.config.version = " << literal(member(config, "version", Json::value_t::string, config_where).get<std::string>()) << ";\n";
    out << "    context.config.identifier = " << literal(member(config, "identifier", Json::value_t::string, config_where).get<std::string>()) << ";\n";
    out << "    context.config.package_name = " << literal(member(config, "packageName", Json::value_t::string, config_where).get<std::string>()) << ";\n";
    out << "    context.config.dev_url = " << literal(member(build, "devUrl", Json::value_t::string, config_where).get<std::string>()) << ";\n";
    for (Json const& window : member(app, "windows", Json::value_t::array, config_where)) {
        std::string const where = config_where + " (app.windows)";
        out << "    context.config.windows.push_back(shell::WindowConfig { "
            << literal(member(window, "label", Json::value_t::string, where).get<std::string>()) << ", "
            << literal(member(window, "url", Json::value_t::string, where).get<std::string>()) << ", "
            << literal(member(window, "title", Json::value_t::string, where).get<std::string>()) << ", "
            << member(window, "width", Json::value_t::number_unsigned, where).get<unsigned>() << ", "
            << member(window, "height", Json::value_t::number_unsigned, where).get<unsigned>() << ", "
            << (member(window, "resizable", Json::value_t::boolean, where).get<bool>() ? "true" : "false") << ", "
            << (member(window, "create", Json::value_t::boolean, where).get<bool>() ? "true" : "false") << " });\n";
    }
    out << "    context.config.window_icon_rgba = { WINDOW_ICON_RGBA, " << icon_pixels.size() << " };\n";
    out << "    context.config.window_icon_size = " << WINDOW_ICON_SIZE << ";\n";
    out << "    context.assets = assets;\n";
    out << "    context.capabilities.push_back(shell::Capability { "
        << literal(member(capability, "identifier", Json::value_t::string, capability_where).get<std::string>())
        << ", { window_label_pattern() }, {\n";
    for (Permission const& permission : permissions) {
        out << "        shell::Permission { " << literal(permission.identifier) << ", {";
        for (std::size_t index = 0; index < permission.urls.size(); ++index)
            out << (index == 0 ? " " : ", ") << literal(permission.urls[index]);
        out << (permission.urls.empty() ? "} },\n" : " } },\n");
    }
    out << "    } });\n    return context;\n}\n\n}\n";
    return out.str();
}

// Replaces the output only through a rename, so an interrupted build never leaves half a source file.
void write_output(fs::path const& output, std::string const& text)
{
    fs::create_directories(output.parent_path());
    fs::path const temporary = output.string() + ".tmp";
    {
        std::ofstream out { temporary, std::ios::binary | std::ios::trunc };
        out << text;
        if (!out.flush())
            throw Failure { "cannot write " + temporary.string() };
    }
    fs::rename(temporary, output);
}

}

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int index = 1; index + 1 < argc; index += 2)
        options[argv[index]] = argv[index + 1];
    for (char const* required : { "--dist", "--config", "--capabilities", "--icon", "--output" }) {
        if (!options.contains(required) || argc % 2 == 0) {
            std::cerr << "usage: embed_assets --dist DIR --config FILE --capabilities FILE --icon PNG --output FILE\n";
            return 2;
        }
    }
    try {
        auto const files = embed_dist(options["--dist"]);
        std::string const text = generate(files, read_json(options["--config"]), read_json(options["--capabilities"]),
            window_icon_pixels(options["--icon"]));
        write_output(options["--output"], text);
    } catch (Failure const& failure) {
        std::cerr << "embed_assets: " << failure.message << "\n";
        return 1;
    } catch (std::exception const& error) {
        std::cerr << "embed_assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

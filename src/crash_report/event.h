// Crash-report events and the envelope that carries one to the project, with the facts about this
// computer that every event describes.
#pragma once

#include "crash_report/dsn.h"
#include "support/record.h"

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::crash_report {

inline constexpr char PLATFORM[] = "native";
inline constexpr char CLIENT_NAME[] = "tarnwick.crash-report";
// The client's version: the project's.
inline constexpr char CLIENT_VERSION[] = TARNWICK_VERSION;

enum class Level {
    Fatal,
    Error,
    Warning,
    Info,
    Debug,
};

constexpr auto describe(json::Tag<Level>)
{
    return json::enumeration<Level>("Level", {
        { "fatal", Level::Fatal },
        { "error", Level::Error },
        { "warning", Level::Warning },
        { "info", Level::Info },
        { "debug", Level::Debug },
    });
}

struct EventMessage {
    std::string formatted;
};

constexpr auto describe(json::Tag<EventMessage>)
{
    return json::record("EventMessage", json::field("formatted", &EventMessage::formatted));
}

// One frame of a stack trace: the address, and where known the module holding it (its path and the
// address it is loaded at, which turn the address into an offset in the file) and the function.
struct Frame {
    std::string instruction_addr;
    std::optional<std::string> image_addr;
    std::optional<std::string> package;
    std::optional<std::string> function;
};

constexpr auto describe(json::Tag<Frame>)
{
    return json::record("Frame",
        json::field("instruction_addr", &Frame::instruction_addr),
        json::field("image_addr", &Frame::image_addr),
        json::field("package", &Frame::package),
        json::field("function", &Frame::function));
}

// Frames run from the outermost call to the one that failed.
struct Stacktrace {
    std::vector<Frame> frames;
};

constexpr auto describe(json::Tag<Stacktrace>)
{
    return json::record("Stacktrace", json::field("frames", &Stacktrace::frames));
}

// How a fatal error was caught: "signalhandler" or "terminate"; never handled by the application.
struct Mechanism {
    std::string type;
    bool handled { false };
};

constexpr auto describe(json::Tag<Mechanism>)
{
    return json::record("Mechanism",
        json::field("type", &Mechanism::type),
        json::field("handled", &Mechanism::handled));
}

struct ExceptionValue {
    std::string type;
    std::string value;
    Mechanism mechanism;
    Stacktrace stacktrace;
};

constexpr auto describe(json::Tag<ExceptionValue>)
{
    return json::record("ExceptionValue",
        json::field("type", &ExceptionValue::type),
        json::field("value", &ExceptionValue::value),
        json::field("mechanism", &ExceptionValue::mechanism),
        json::field("stacktrace", &ExceptionValue::stacktrace));
}

struct ExceptionList {
    std::vector<ExceptionValue> values;
};

constexpr auto describe(json::Tag<ExceptionList>)
{
    return json::record("ExceptionList", json::field("values", &ExceptionList::values));
}

struct OsContext {
    std::string name;
    std::string version;
    std::string kernel_version;
};

constexpr auto describe(json::Tag<OsContext>)
{
    return json::record("OsContext",
        json::field("name", &OsContext::name),
        json::field("version", &OsContext::version),
        json::field("kernel_version", &OsContext::kernel_version));
}

struct RuntimeContext {
    std::string name;
    std::string version;
};

constexpr auto describe(json::Tag<RuntimeContext>)
{
    return json::record("RuntimeContext",
        json::field("name", &RuntimeContext::name),
        json::field("version", &RuntimeContext::version));
}

struct DeviceContext {
    std::string arch;
};

constexpr auto describe(json::Tag<DeviceContext>)
{
    return json::record("DeviceContext", json::field("arch", &DeviceContext::arch));
}

struct Contexts {
    OsContext os;
    RuntimeContext runtime;
    DeviceContext device;
};

constexpr auto describe(json::Tag<Contexts>)
{
    return json::record("Contexts",
        json::field("os", &Contexts::os),
        json::field("runtime", &Contexts::runtime),
        json::field("device", &Contexts::device));
}

struct SdkInfo {
    std::string name;
    std::string version;
};

constexpr auto describe(json::Tag<SdkInfo>)
{
    return json::record("SdkInfo",
        json::field("name", &SdkInfo::name),
        json::field("version", &SdkInfo::version));
}

// What every event of this process says about the computer: its host name and the three contexts.
struct HostFacts {
    std::string server_name;
    Contexts contexts;
};

// One event. A message event has a message and no exception; a fatal error has an exception and no message.
struct Event {
    std::string event_id;
    std::string timestamp;
    std::string platform { PLATFORM };
    Level level { Level::Error };
    std::optional<EventMessage> message;
    std::string release;
    std::string environment;
    std::string server_name;
    std::map<std::string, std::string> tags;
    std::map<std::string, std::string> extra;
    Contexts contexts;
    SdkInfo sdk;
    std::optional<ExceptionList> exception;
};

constexpr auto describe(json::Tag<Event>)
{
    return json::record("Event",
        json::field("event_id", &Event::event_id),
        json::field("timestamp", &Event::timestamp),
        json::field("platform", &Event::platform),
        json::field("level", &Event::level),
        json::field("message", &Event::message),
        json::field("release", &Event::release),
        json::field("environment", &Event::environment),
        json::field("server_name", &Event::server_name),
        json::field("tags", &Event::tags),
        json::field("extra", &Event::extra),
        json::field("contexts", &Event::contexts),
        json::field("sdk", &Event::sdk),
        json::field("exception", &Event::exception));
}

struct EnvelopeHeader {
    std::string event_id;
    std::string sent_at;
    std::string dsn;
};

constexpr auto describe(json::Tag<EnvelopeHeader>)
{
    return json::record("EnvelopeHeader",
        json::field("event_id", &EnvelopeHeader::event_id),
        json::field("sent_at", &EnvelopeHeader::sent_at),
        json::field("dsn", &EnvelopeHeader::dsn));
}

struct ItemHeader {
    std::string type;
    std::uint64_t length { 0 };
};

constexpr auto describe(json::Tag<ItemHeader>)
{
    return json::record("ItemHeader",
        json::field("type", &ItemHeader::type),
        json::field("length", &ItemHeader::length));
}

// A new event id: 32 lower-case hexadecimal digits of a random version-4 UUID.
[[nodiscard]] std::string new_event_id();

// `time` in RFC 3339 form, UTC, with milliseconds: "2024-05-01T12:34:56.789Z".
[[nodiscard]] std::string rfc3339(std::timespec time);

// The current time as `rfc3339` writes it.
[[nodiscard]] std::string now_rfc3339();

// The name and version of the distribution from the text of an os-release file (NAME and VERSION_ID,
// quotes and escapes removed); empty for those it lacks.
[[nodiscard]] OsContext read_os_release(std::string_view text);

// The facts of this computer: the host name; the distribution from /etc/os-release (else
// /usr/lib/os-release), with the kernel's name and release from uname standing in; the C library and its
// version; the machine architecture.
[[nodiscard]] HostFacts read_host_facts();

// The envelope of one event: its header line, the item header line, the event's JSON and a newline.
[[nodiscard]] std::string envelope(Dsn const& dsn, Event const& event, std::string_view sent_at);

}

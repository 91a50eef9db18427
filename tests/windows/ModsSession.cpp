// The mods session both builds play (e2e/mods_session.rb), replayed against quillwork.dll: the
// requests Ruby made go through the exports as the game's scripts send them, over HTTPS to the local
// test website, and each reply, the event a step waits for and the day log's lines are compared byte
// for byte with what the POSIX build answered (the recordings in e2e/mods_session/). Values that
// differ between the builds by nature are normalised first, exactly as mods_session.rb does: the
// website's address becomes "<site>", a thumbnail's cache name "<TARGET>.png" when it is the hash of
// one of the session's thumbnail addresses in canonical form, the game folder "<game>", the words "pc"
// and "android" "<platform>", and in day-log lines "\" becomes "/".
//
// Then the part only Windows has: a mod's DLL that the game has loaded cannot be overwritten, so an
// install renames it aside to .dll.old, and a restart starts the game (this driver) again.
#include "ModsSession.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DriverFiles.h"
#include "GameMarshal.h"
#include "runtime/Sha256.h"
#include "support/TestWebsite.h"

namespace driver {

namespace {

// Writes through a temporary file moved over the target, making the target's folders first.
void WriteFileAt(const std::wstring& path, const std::string& bytes) {
    // The search starts at index 3 to skip the root of a path like C:\. For C:\g\Patch\a.txt it
    // creates C:\g and then C:\g\Patch, each parent before its child. The results are ignored
    // because a folder that already exists makes the call fail too; a folder that is really
    // missing shows up when the file is created below.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    // The temporary name lies beside the target, so the later move is a rename within one folder
    // and a reader of the target never meets half-written bytes.
    const std::wstring partial = path + L".tmp";
    HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("could not write " + Narrow(path));
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The handle was opened with no sharing, so it must be closed before the move; an open one
    // would make the rename fail.
    CloseHandle(h);
    if (!ok || !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("could not write " + Narrow(path));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty search text matches at every position, so without this return the loop below would
    // never end.
    if (from.empty())
        return text;
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Splits at tabs and keeps empty fields: "a", tab, tab, "b" gives three fields. An empty line
// gives one empty field, so callers may read the first field without a check.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// ---------------------------------------------------------------------------
// The session's fixtures.

struct Step {
    // The last two are empty when the index has "-" for them: an empty request sends no argument
    // at all, and an empty wait means the step is over once its reply is compared.
    std::string name, topic, request, wait;  // request: a file name, or empty for none
};

// Filled in two stages: OpenModsSession reads the index into the lists and names, then
// PrepareModsSession sets the game folder and the website's address. InGame and Sited give usable
// results only after the second stage.
struct Session {
    std::wstring folder;  // the fixtures
    std::string game_name, marker, placeholder;
    std::vector<std::string> thumbnails;  // targets in canonical form
    std::vector<std::pair<std::string, std::pair<int, std::string>>> serves;  // target, status, file
    std::vector<std::pair<std::string, std::string>> seeds;                  // path, file
    std::vector<Step> steps;
    // An empty file here means that the path must not exist once all steps have run.
    std::vector<std::pair<std::string, std::string>> afters;  // path, file or empty
    std::wstring game;                                         // the game folder
    std::string site;                                          // the website's address

    // Reads a fixture as raw bytes with nothing replaced, and throws on a missing one, so a gap in
    // the fixtures can't pass for an empty file.
    std::string Blob(const std::string& name) const {
        auto bytes = ReadWholeFile(folder + L"\\" + Wide(name));
        if (!bytes)
            throw std::runtime_error("missing session fixture " + name + " (fixtures/make_mods_session.rb)");
        return *bytes;
    }
    // A served or seeded text with the website's address put in.
    std::string Sited(const std::string& name) const { return ReplaceAll(Blob(name), placeholder, site); }
    // The index writes paths with "/", and WriteFileAt looks for "\" to find the folders it has to
    // create, so the separators are turned here.
    std::wstring InGame(const std::string& relative) const {
        std::wstring path = game + L"\\" + Wide(relative);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }
};

// Made on first use and never deleted, so it stays valid until the process ends. The set-up
// functions and both tests share this one object.
Session& TheSession() {
    static Session& session = *new Session;
    return session;
}

// ---------------------------------------------------------------------------
// The exports of the DLL this process loaded.

struct Exports {
    // All three exports take an output buffer and its size last, and their result is read by
    // Filled: zero or more is the number of bytes written, a negative one is the size that would
    // have been needed, negated.
    int32_t(__stdcall* open)(int32_t, uint8_t*, int32_t) = nullptr;
    int32_t(__stdcall* call)(int32_t, const char*, const uint8_t*, int32_t, uint8_t*, int32_t) = nullptr;
    int32_t(__stdcall* drain)(int32_t, int32_t, uint8_t*, int32_t) = nullptr;
};

// Looks the exports up once. The handle comes from a module already in the process, so nothing is
// loaded here and there is no reference to release. If the lookup throws, the static stays unset
// and the next call tries again.
const Exports& TheExports() {
    static const Exports exports = [] {
        Exports e;
        HMODULE dll = GetModuleHandleW(L"quillwork.dll");
        if (dll == nullptr)
            throw std::runtime_error("quillwork.dll is not loaded");
        auto take = [dll](auto& pointer, const char* name) {
            // decltype of the parameter is a reference type, which a cast can't use as a function
            // pointer type, so the reference is stripped first. One lambda thus serves three
            // different signatures.
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                reinterpret_cast<void*>(GetProcAddress(dll, name)));
            if (pointer == nullptr)
                throw std::runtime_error(std::string("quillwork.dll lacks ") + name);
        };
        take(e.open, "qw_bridge_open");
        take(e.call, "qw_call");
        take(e.drain, "qw_drain");
        return e;
    }();
    return exports;
}

// 1,048,576 bytes, allocated afresh for each call. A larger answer is not fetched again with more
// room; Filled throws instead.
constexpr int32_t BufferSize = 1 << 20;

// Cuts the buffer to the length the export reported, so zero bytes inside an answer are kept. For
// example, -2000000 means an answer of 2,000,000 bytes that did not fit.
std::string Filled(int32_t result, const std::vector<uint8_t>& buffer) {
    if (result < 0)
        throw std::runtime_error("an answer of " + std::to_string(-result) + " bytes did not fit");
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(result));
}

// No request goes out as a null pointer with length 0, which is distinct from a request that is
// present.
std::string Call(int32_t context, const std::string& topic, const std::optional<std::string>& request) {
    std::vector<uint8_t> buffer(BufferSize);
    const int32_t r = TheExports().call(
        context, topic.c_str(), request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
        request ? static_cast<int32_t>(request->size()) : 0, buffer.data(), BufferSize);
    return Filled(r, buffer);
}

// A frame without events may come back as no bytes at all, which would not decode, so that case
// gives an empty list directly.
std::vector<Value> Drain(int32_t context, int32_t frame) {
    std::vector<uint8_t> buffer(BufferSize);
    const std::string bytes = Filled(TheExports().drain(context, frame, buffer.data(), BufferSize), buffer);
    return bytes.empty() ? std::vector<Value>{} : Decode(bytes).items;
}

// Makes the handshake and digs the context number out of a reply shaped like {"value" =>
// {"context" => 1, "topics" => [...]}}. A missing or non-integer context throws, with the whole
// reply in the message. The topics are copied only for a caller that passes a list.
int32_t OpenContext(std::vector<std::string>* topics = nullptr) {
    std::vector<uint8_t> buffer(BufferSize);
    const Value reply = Decode(Filled(TheExports().open(1, buffer.data(), BufferSize), buffer));
    const Value* value = reply.Get("value");
    const Value* context = value ? value->Get("context") : nullptr;
    if (!context || context->kind != Value::Kind::Int)
        throw std::runtime_error("the handshake answered " + Describe(reply));
    if (topics && value->Get("topics")) {
        for (const Value& topic : value->Get("topics")->items)
            topics->push_back(topic.bytes);
    }
    return static_cast<int32_t>(context->number);
}

// Drains frame after frame until an event of `topic` comes; answers that [topic, payload] pair.
std::optional<Value> DrainFor(int32_t context, const std::string& topic, int32_t& frame) {
    // The frame number is the caller's and is raised before each drain, so a later wait goes on
    // from where this one stopped. A thousand rounds with 20 ms of sleep give an event at least 20
    // seconds to come. Events of other topics drained on the way are dropped.
    for (int i = 0; i < 1000; ++i) {
        for (Value& pair : Drain(context, ++frame)) {
            if (pair.items.size() == 2 && pair.items[0].IsText(topic))
                return std::move(pair);
        }
        Sleep(20);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Values made here and their normal form.

Value Text(const std::string& text) {
    Value v;
    v.kind = Value::Kind::String;
    v.bytes = text;
    // The encoding is part of the value, and strings built here are encoded and compared byte for
    // byte with recordings, so it has to be set.
    v.encoding = "UTF-8";
    return v;
}

Value Nil() {
    return Value{};
}

Value Bool(bool on) {
    Value v;
    v.kind = on ? Value::Kind::True : Value::Kind::False;
    return v;
}

Value ArrayOf(std::vector<Value> items) {
    Value v;
    v.kind = Value::Kind::Array;
    v.items = std::move(items);
    return v;
}

// A hash is held flat in items, key then value, in the order given: two pairs make four items.
Value HashOf(std::vector<std::pair<std::string, Value>> pairs) {
    Value v;
    v.kind = Value::Kind::Hash;
    for (auto& [key, value] : pairs) {
        v.items.push_back(Text(key));
        v.items.push_back(std::move(value));
    }
    return v;
}

// Order matters. The address and the game folder go first, the folder in both spellings, because
// the log lines arrive with "/" already in place of "\". Thumbnail names are handled last, and
// their hashes are computed from the real address, not from "<site>".
std::string Normal(std::string text, const std::string& game, const std::string& site) {
    text = ReplaceAll(std::move(text), site, "<site>");
    text = ReplaceAll(std::move(text), game, "<game>");
    std::string slashed = game;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    text = ReplaceAll(std::move(text), slashed, "<game>");
    const std::string folder = "Thumbnails";
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
        // The name begins after "Thumbnails" and one separator: with the word at index 5, the
        // separator is at 15 and the name at 16. It needs 20 more characters, 16 hex digits and
        // ".png". The length test stands first, so the separator is read only when it lies inside
        // the text.
        const size_t name = at + folder.size() + 1;
        if (name + 20 > text.size() || (text[name - 1] != '\\' && text[name - 1] != '/'))
            continue;
        const bool hex = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(name),
                                     text.begin() + static_cast<std::ptrdiff_t>(name + 16),
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        if (!hex || text.compare(name + 16, 4, ".png") != 0)
            continue;
        for (const std::string& target : TheSession().thumbnails) {
            // A cache name is the first 16 hex digits of the SHA-256 of the full address. Only
            // those 16 are replaced, so ".png" stays behind the target. A name that matches none
            // of the session's thumbnails is left as it is, and so shows up as a difference.
            if (qw::Sha256::HexOf(site + target).compare(0, 16, text, name, 16) == 0) {
                text.replace(name, 16, "<" + target + ">");
                break;
            }
        }
    }
    // Only a string that is exactly one of these words is changed; "pc" inside a longer text
    // stays.
    return text == "pc" || text == "android" ? "<platform>" : text;
}

// Goes down through arrays and hashes alike. Hash keys sit in items beside their values, so they
// are normalised too.
Value Normalised(Value v, const std::string& game, const std::string& site) {
    if (v.kind == Value::Kind::String)
        v.bytes = Normal(std::move(v.bytes), game, site);
    for (Value& item : v.items)
        item = Normalised(std::move(item), game, site);
    return v;
}

// The day log's lines after the session's marker, as mods_session.rb gives them.
std::vector<std::string> LogLines(int32_t context, const Session& s) {
    // Flushed first, so that lines the DLL may still hold are in the file before it is read.
    Call(context, "log.flush", std::nullopt);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((s.game + L"\\Logs\\Quillwork *.log").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    FindClose(find);
    const std::string text = ReadWholeFile(s.game + L"\\Logs\\" + found.cFileName).value_or("");
    std::vector<std::string> lines;
    bool after = false;
    // The lines get "/" before Normal sees them, so the folder to look for is turned the same way.
    std::string game = Narrow(s.game);
    std::replace(game.begin(), game.end(), '\\', '/');
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // Drops the first ten characters of each line, so that part takes no part in the
        // comparison. A line of ten characters or fewer becomes empty.
        std::string line = end - start > 10 ? text.substr(start + 10, end - start - 10) : "";
        start = end + 2;
        if (!after) {
            // The marker is matched at the line's end, and its own line is skipped as well: the
            // result begins with the line after it. Without a marker in the file the result is
            // empty.
            after = line.size() >= s.marker.size() && line.compare(line.size() - s.marker.size(), std::string::npos,
                                                                   s.marker) == 0;
            continue;
        }
        std::replace(line.begin(), line.end(), '\\', '/');
        lines.push_back(Normal(line, game, s.site));
    }
    // Sorted and with repeats removed, so neither the order in which lines were written nor how
    // often one came counts in the comparison.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// The temporary folders of install rounds left in the session's temporary folder.
int RoundsLeft(const Session& s) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((s.game + L"\\tmp\\hgqw-mods-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    // The first search has already found one entry, so the count starts at 1.
    int left = 1;
    while (FindNextFileW(find, &found))
        ++left;
    FindClose(find);
    return left;
}

// Used while a failure message is built. A recording that can't be decoded is described in words,
// so the exception doesn't hide the mismatch being reported.
std::string Shown(const std::string& marshal) {
    try {
        return Describe(Decode(marshal));
    } catch (const std::exception& e) {
        return std::string("(no Marshal: ") + e.what() + ")";
    }
}

// Compares a normalised value with the POSIX build's recording `name`.
void ExpectRecorded(const std::string& name, const Value& got, const std::string& what) {
    // A missing recording ends only this function, not the test that called it, so the steps after
    // it still run and report their own answers.
    const std::optional<std::string> recorded = ReadWholeFile(TheSession().folder + L"\\recorded-" + Wide(name));
    ASSERT_TRUE(recorded) << name << " was never recorded (QW_RECORD_SESSION=1 ctest -R e2e_test_mods_session); "
                          << what << " answered " << Describe(got);
    // Compares the encoded bytes, not the values, so a difference in encoding alone fails too.
    // Both sides are decoded only for the message.
    const std::string bytes = Encode(got);
    EXPECT_TRUE(bytes == recorded) << what << " answered " << Describe(got) << "\n  where the POSIX build answered "
                                   << Shown(*recorded);
}

}  // namespace

// Must run before PrepareModsSession, which serves and seeds what is read here. Each line is a
// kind followed by tab-separated fields, and the field count is part of the match: a "seed" line
// with two fields falls through to the throw at the end, while empty lines are skipped. Returns
// the name the game folder is to have.
std::wstring OpenModsSession(const std::wstring& folder) {
    Session& s = TheSession();
    s.folder = folder;
    std::istringstream index(s.Blob("session.txt"));
    for (std::string line; std::getline(index, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "folder" && f.size() == 2) {
            s.game_name = f[1];
        } else if (f[0] == "marker" && f.size() == 2) {
            s.marker = f[1];
        } else if (f[0] == "site" && f.size() == 2) {
            s.placeholder = f[1];
        } else if (f[0] == "thumbnail" && f.size() == 2) {
            s.thumbnails.push_back(f[1]);
        } else if (f[0] == "serve" && f.size() == 4) {
            s.serves.push_back({f[1], {std::stoi(f[2]), f[3]}});
        } else if (f[0] == "seed" && f.size() == 3) {
            s.seeds.emplace_back(f[1], f[2]);
        } else if (f[0] == "step" && f.size() == 5) {
            // "-" stands for no request or no event to wait for, and becomes the empty string that
            // the test checks.
            s.steps.push_back({f[1], f[2], f[3] == "-" ? "" : f[3], f[4] == "-" ? "" : f[4]});
        } else if (f[0] == "after" && f.size() == 3) {
            s.afters.emplace_back(f[1], f[2] == "-" ? "" : f[2]);
        } else if (!line.empty()) {
            throw std::runtime_error("a session line of no known kind: " + line);
        }
    }
    if (s.game_name.empty() || s.steps.empty())
        throw std::runtime_error("the session names no game folder or no step");
    return Wide(s.game_name);
}

void PrepareModsSession(const std::wstring& game_folder) {
    Session& s = TheSession();
    s.game = game_folder;
    qw::test::TestWebsite& site = qw::test::TestWebsite::Shared();  // HRG_MODS_SITE names it
    // Has to be set before the loops below, because Sited puts this address into each served and
    // seeded text.
    s.site = site.BaseByName();
    for (const auto& [target, answer] : s.serves) {
        qw::test::SiteAnswer served;
        served.status = answer.first;
        served.body = s.Sited(answer.second);
        site.Serve(target, served);
    }
    for (const auto& [path, file] : s.seeds)
        WriteFileAt(s.InGame(path), s.Sited(file));
    // An install keeps each package in a folder of its own below the temporary folder.
    const std::wstring temporary = game_folder + L"\\tmp";
    CreateDirectoryW(temporary.c_str(), nullptr);
    // Windows looks at TMP before TEMP when asked for the temporary folder, so both are pointed
    // here. RoundsLeft searches this same folder for what installs leave behind.
    SetEnvironmentVariableW(L"TMP", temporary.c_str());
    SetEnvironmentVariableW(L"TEMP", temporary.c_str());
}

namespace {

TEST(ModsSession, EveryReplyEventAndLogLineIsThePosixBuilds) {
    Session& s = TheSession();
    std::vector<std::string> topics;
    const int32_t context = OpenContext(&topics);
    Value mods_topics = ArrayOf({});
    for (const std::string& topic : topics) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Topics outside "mods." are not compared with the recording.
        if (topic.rfind("mods.", 0) == 0)
            mods_topics.items.push_back(Text(topic));
    }
    ExpectRecorded("handshake.topics", mods_topics, "the handshake");
    // Written before the first step, so that LogLines can tell this session's lines from those
    // already in the day log.
    Call(context, "log.write", Encode(ArrayOf({Text("00:00:00"), Text(s.marker)})));

    const std::string game = Narrow(s.game);
    // Shared by all steps, so frame numbers keep rising over the whole session.
    int32_t frame = 0;
    for (const Step& step : s.steps) {
        const std::string what = step.topic + " (" + step.name + ")";
        const std::string raw =
            Call(context, step.topic, step.request.empty() ? std::nullopt : std::optional(s.Blob(step.request)));
        // An empty answer can't be decoded, so the test stops here instead of ending in an
        // exception.
        ASSERT_FALSE(raw.empty()) << what << " answered nothing";
        const Value reply = Decode(raw);
        // The DLL writes Marshal as Ruby does.
        EXPECT_TRUE(Encode(reply) == raw) << what << ": " << Describe(reply);
        // Normalised only after the check above, which needs the DLL's own bytes.
        ExpectRecorded(step.name + ".reply", Normalised(reply, game, s.site), what);
        if (step.wait.empty())
            continue;
        std::optional<Value> event = DrainFor(context, step.wait, frame);
        ASSERT_TRUE(event) << what << ": no " << step.wait << " came";
        ExpectRecorded(step.name + ".event", Normalised(*event, game, s.site), step.wait + " after " + what);
    }

    for (const auto& [path, file] : s.afters) {
        const std::optional<std::string> there = ReadWholeFile(s.InGame(path));
        if (file.empty()) {
            EXPECT_FALSE(there) << path << " is there";
        } else {
            // Compared with the fixture as it is stored, without the address put in. A missing
            // file appears as "(none)" in the message.
            EXPECT_EQ(there.value_or("(none)"), s.Blob(file)) << path;
        }
    }

    EXPECT_EQ(RoundsLeft(s), 0) << "an install round left its temporary folder";

    Value lines = ArrayOf({});
    for (const std::string& line : LogLines(context, s))
        lines.items.push_back(Text(line));
    ExpectRecorded("session.log", lines, "the day log");
}

// A restart starts the running program again: this driver, which then writes what it was given to
// the file QW_DRIVER_RESTARTED names (see main).
std::optional<std::string> Restarted(const std::wstring& file) {
    // The new process runs on its own, so its file is polled for, with the same limit as DrainFor:
    // a thousand tries 20 ms apart.
    for (int i = 0; i < 1000; ++i) {
        if (auto bytes = ReadWholeFile(file))
            return bytes;
        Sleep(20);
    }
    return std::nullopt;
}

// Checks that the install was accepted, then waits for its event and returns only the payload. If
// no event comes, it returns a text in place of the payload, so the caller's comparison fails with
// a readable reason.
Value Installed(int32_t context, const Value& request, int32_t& frame) {
    const Value started = Decode(Call(context, "mods.install", Encode(request)));
    EXPECT_EQ(started, HashOf({{"ok", Bool(true)}, {"value", HashOf({{"started", Bool(true)}, {"refused", Nil()}})}}))
        << "mods.install answered " << Describe(started);
    std::optional<Value> event = DrainFor(context, "mods.installed", frame);
    return event ? event->items[1] : Text("no mods.installed came");
}

TEST(ModsSession, ALoadedDllIsRenamedAsideAndARestartStartsTheGameAgain) {
    Session& s = TheSession();
    const int32_t context = OpenContext();
    int32_t frame = 0;
    // The website's list now offers Helper too.
    WriteFileAt(s.InGame("Patch/Quillwork/Cache/site.json"), s.Sited("helper-list.json"));
    const Value helper_done = HashOf({{"installed", ArrayOf({Text("Helper")})}, {"mod", Nil()}, {"error", Nil()}});
    const Value first = Installed(
        context,
        HashOf({{"ids", ArrayOf({Text("site:helper")})}, {"versions", HashOf({{"site:helper", Text("1")}})}}), frame);
    // The rest needs the installed helper.dll on disk, so a failed first install ends the test.
    ASSERT_EQ(first, helper_done) << Describe(first);

    const std::wstring dll = s.InGame("Patch/Helper/helper.dll");
    // Loading maps the file into this process, and Windows then refuses to overwrite it but still
    // lets it be renamed. That is the state the second install has to cope with.
    HMODULE loaded = LoadLibraryW(dll.c_str());
    ASSERT_NE(loaded, nullptr) << "helper.dll did not load: " << GetLastError();
    const Value second = Installed(context, HashOf({{"ids", ArrayOf({Text("site:helper")})}}), frame);
    EXPECT_EQ(second, helper_done) << Describe(second);
    // Together these two show the swap: the new bytes stand under the old name, and the bytes
    // still loaded have moved to helper.dll.old.
    EXPECT_EQ(ReadWholeFile(dll).value_or("(none)"), s.Blob("helper-2.dll"));
    EXPECT_EQ(ReadWholeFile(dll + L".old").value_or("(none)"), s.Blob("helper-1.dll"));
    FreeLibrary(loaded);

    const std::wstring told = s.game + L"\\restarted.txt";
    // A child process gets a copy of its parent's environment when it starts, so this has to be
    // set before the restart call. It is removed right after, so that processes started later
    // don't inherit it.
    SetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", told.c_str());
    const Value restart = Decode(
        Call(context, "mods.restart", Encode(HashOf({{"action", Text("install.done")}, {"value", Text("Helper")}}))));
    SetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", nullptr);
    EXPECT_EQ(restart, HashOf({{"ok", Bool(true)}, {"value", HashOf({{"started", Bool(true)}, {"refused", Nil()}})}}))
        << "mods.restart answered " << Describe(restart);
    const std::optional<std::string> seen = Restarted(told);
    ASSERT_TRUE(seen) << "the driver was not started again";
    // The newline on both sides makes this match a whole line, so a longer value such as
    // "install.done:Helper2" would not pass. The action and the value from the request arrive
    // joined by a colon.
    EXPECT_NE(seen->find("\nQUILLWORK_AFTER_RESTART=install.done:Helper\n"), std::string::npos) << *seen;

    Call(context, "log.flush", std::nullopt);
    std::string log;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((s.game + L"\\Logs\\Quillwork *.log").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        log = ReadWholeFile(s.game + L"\\Logs\\" + found.cFileName).value_or("");
    }
    // The text is searched for only up to the colon, as what follows it is not fixed here. If no
    // log was found, the text is empty and both searches fail.
    EXPECT_NE(log.find("could not overwrite Patch\\Helper\\helper.dll, which is likely loaded, so it is renamed to "
                       "helper.dll.old: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("started game_driver.exe again as process "), std::string::npos) << log;
    EXPECT_EQ(RoundsLeft(s), 0) << "an install round left its temporary folder";
}

}  // namespace

}  // namespace driver

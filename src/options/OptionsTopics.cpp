/*
 * Connects the bridge's topics to KeyNames and OptionGroups. Each handler unpacks the Ruby request
 * into plain C++ values, calls the stateless function and packs the result into a Ruby value. Only
 * "keys.judge" needs something from outside, the assignment getter that its handler owns.
 */
#include "options/OptionsTopics.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"
#include "options/KeyNames.h"
#include "options/OptionGroups.h"

namespace qw {

namespace {

// Answers one [name, [[index, text], ...]] pair per group. The lines "[A] x" and "-> y" give
// [["A", [[0, "x"], [1, "-> y"]]]]: the header is cut off, the arrow stays.
RubyRef Groups(const RubyRef& request) {
    const RubyArray& given = request->AsArray();
    std::vector<std::string> lines;
    lines.reserve(given.Count());
    for (const RubyRef& line : given) {
        lines.push_back(line->AsText());
    }
    const std::vector<OptionGroups::Section> groups = OptionGroups::Group(lines);
    auto answer = RubyArray::Make(groups.size());
    for (const OptionGroups::Section& group : groups) {
        auto items = RubyArray::Make(group.items.size());
        for (const OptionGroups::Item& item : group.items) {
            items->Add(RubyArray::Of({item.index, item.text}));
        }
        answer->Add(RubyArray::Of({group.name, items}));
    }
    return answer;
}

// Gives one name per code in the order asked, so the caller can pair them by position: [27, 186]
// gives ["Esc", "Key 186"].
RubyRef Names(const RubyRef& request) {
    const RubyArray& codes = request->AsArray();
    std::vector<int32_t> read;
    read.reserve(codes.Count());
    for (const RubyRef& code : codes) {
        read.push_back(code->AsInt());
    }
    auto answer = RubyArray::Make(read.size());
    for (int32_t code : read) {
        answer->Add(KeyNames::Name(code));
    }
    return answer;
}

RubyRef Bindable() {
    const std::vector<int32_t>& codes = KeyNames::Bindable();
    auto answer = RubyArray::Make(codes.size());
    for (int32_t code : codes) {
        answer->Add(code);
    }
    return answer;
}

// The request is [takes, codes], where a nil `takes` means any character. Only the codes that
// leave the field come back, in their given order: [nil, [13, 27, 65]] gives [27].
RubyRef LeaveField(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const RubyRef& given_takes = args[0];
    const RubyArray& codes = args[1]->AsArray();
    std::optional<std::string> takes;
    if (!given_takes->IsNil()) {
        takes = given_takes->AsText();
    }
    std::vector<int32_t> read;
    read.reserve(codes.Count());
    for (const RubyRef& code : codes) {
        read.push_back(code->AsInt());
    }
    // A view into `takes`, which therefore has to live until the loop below is done.
    const std::optional<std::string_view> field =
        takes ? std::optional<std::string_view>(*takes) : std::nullopt;
    auto answer = RubyArray::Make();
    for (int32_t code : read) {
        if (KeyNames::LeavesField(field, code)) {
            answer->Add(code);
        }
    }
    return answer;
}

}  // namespace

void OptionsTopics::Register(BridgeContext& context, Assignment assignment) {
    // Checked before the first registration, so a missing getter leaves no topic registered.
    if (!assignment) {
        throw std::invalid_argument("assignment: missing");
    }
    context.Register(std::string(GroupsTopic),
                     [](BridgeContext&, const RubyRef& request) { return Groups(request); });
    context.Register(std::string(NamesTopic),
                     [](BridgeContext&, const RubyRef& request) { return Names(request); });
    context.Register(std::string(BindableTopic), [](BridgeContext&, const RubyRef&) { return Bindable(); });
    context.Register(std::string(JudgeTopic),
                     [assignment = std::move(assignment)](BridgeContext&, const RubyRef& request) -> RubyRef {
                         const int32_t code = request->AsInt();
                         // Calling the getter per request, not once at registration, lets a
                         // changed assignment count at the next key.
                         return KeyNames::VerdictName(KeyNames::Judge(code, assignment()));
                     });
    context.Register(std::string(LeaveFieldTopic),
                     [](BridgeContext&, const RubyRef& request) { return LeaveField(request); });
}

}  // namespace qw

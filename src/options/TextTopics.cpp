#include "options/TextTopics.h"

#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"
#include "options/TextMatch.h"

namespace qw {

namespace {

// [query, candidates]: the candidates are read one by one while matching, so
// with an empty query none of them is looked at.
RubyRef Match(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const TextMatch::Typed typed(args[0]->AsText());
    const RubyArray& candidates = args[1]->AsArray();
    auto kept = RubyArray::Make();
    if (typed.Empty()) {
        return kept;
    }
    std::string scratch;
    for (const RubyRef& candidate : candidates) {
        const std::string_view word = candidate->AsTextView(scratch);
        if (typed.Keeps(word)) {
            // A UTF-8 String whose bytes are its text is answered as it came.
            const bool as_is = candidate->As<RubyString>("a String").Encoding() == RubyEncoding::Utf8 &&
                               word.data() == candidate->AsBytes().data();
            kept->Add(as_is ? candidate : RubyRef(RubyString::Utf8(word)));
        }
    }
    return kept;
}

// [text, query]: [[start, length], ...] in UTF-16 code units of the text.
RubyRef Find(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const std::string text = args[0]->AsText();
    const std::string query = args[1]->AsText();
    const auto places = TextMatch::Places(text, query);
    auto answer = RubyArray::Make(places.size());
    for (const auto& [start, length] : places) {
        answer->Add(RubyArray::Of({start, length}));
    }
    return answer;
}

}  // namespace

void TextTopics::Register(BridgeContext& context) {
    context.Register(std::string(MatchTopic),
                     [](BridgeContext&, const RubyRef& request) { return Match(request); });
    context.Register(std::string(FindTopic),
                     [](BridgeContext&, const RubyRef& request) { return Find(request); });
}

}  // namespace qw

/*
 * Runs the one text box the scripts may have open. Open builds it and turns the keyboard capture
 * on; from then on each Tick takes the typed text, filters out unwanted characters, feeds the rest
 * to the TextEditor, applies held keys and scrolling, and posts an event if there is something to
 * tell. View, Set, Type and Close act on the same box and ignore an id that is not the open one.
 * Characters wait in pending_ between ticks, and posted_ remembers the state the scripts last
 * received.
 */
#include "ui/edit/EditModel.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "bridge/IBridgeLog.h"
#include "input/InputModel.h"
#include "ui/UiButtons.h"
#include "ui/UiHost.h"
#include "ui/text/CodePoints.h"
#include "ui/text/TextLayout.h"
#include "ui/text/UiText.h"

namespace qw {

namespace {

// Pairs each pad direction with its editing key, so that Tick can ask the input model about the
// button and clear the matching key.
constexpr std::pair<UiButton, EditKeys> kDirections[] = {
    {UiButton::Left, EditKeys::Left},
    {UiButton::Right, EditKeys::Right},
    {UiButton::Up, EditKeys::Up},
    {UiButton::Down, EditKeys::Down},
};

// Folds only a to z, so 97 becomes 65 and other code points stay as they are. Filter needs it to
// compare typed characters with key codes, which stand for capital letters.
int32_t AsciiUpper(int32_t point) {
    return point >= 'a' && point <= 'z' ? point - ('a' - 'A') : point;
}

// Leaves out the control characters, 0 to 31 and 127 to 159.
bool Printable(int32_t point) {
    return (point >= 32 && point <= 126) || point >= 160;
}

std::chrono::microseconds SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// The value under `key` when the Hash holds the key (nil included).
const RubyRef* Present(const RubyHash& hash, std::string_view key) {
    // Indexing gives nil both for a missing key and for a stored nil, so only the nil case needs
    // the second lookup to tell them apart.
    const RubyRef& value = hash[key];
    if (!value->IsNil()) {
        return &value;
    }
    RubyRef found;
    return hash.TryGetValue(RubyRef(key), found) ? &value : nullptr;
}

}  // namespace

std::shared_ptr<EditModel> EditModel::Make(UiHost* host, std::shared_ptr<UiText> text,
                                           std::shared_ptr<ITypedText> keyboard,
                                           std::shared_ptr<InputModel> input, Clock clock) {
    if (host == nullptr) {
        throw std::invalid_argument("host: missing");
    }
    if (!text || !keyboard || !input) {
        throw std::invalid_argument(!text       ? "text: missing"
                                    : !keyboard ? "keyboard: missing"
                                                : "input: missing");
    }
    std::shared_ptr<EditModel> model(
        new EditModel(host, std::move(text), std::move(keyboard), std::move(input), std::move(clock)));
    Register(model);
    return model;
}

EditModel::EditModel(UiHost* host, std::shared_ptr<UiText> text, std::shared_ptr<ITypedText> keyboard,
                     std::shared_ptr<InputModel> input, Clock clock)
    : host_(host),
      text_(std::move(text)),
      keyboard_(std::move(keyboard)),
      input_(std::move(input)),
      clock_(clock ? std::move(clock) : Clock(&SteadyMicroseconds)) {}

// Each handler holds a shared pointer to the model, so the model lives at least as long as its
// registered topics.
void EditModel::Register(const std::shared_ptr<EditModel>& model) {
    BridgeContext& context = model->host_->Context();
    using Handler = RubyRef (EditModel::*)(const RubyRef&);
    const std::pair<std::string_view, Handler> topics[] = {
        {OpenTopic, &EditModel::Open}, {CloseTopic, &EditModel::Close}, {SetTopic, &EditModel::Set},
        {ViewTopic, &EditModel::View}, {TypeTopic, &EditModel::Type},
    };
    for (const auto& entry : topics) {
        const Handler handler = entry.second;
        context.Register(std::string(entry.first), [model, handler](BridgeContext&, const RubyRef& request) {
            return ((*model).*handler)(request);
        });
    }
}

// Runs one match and adds its time to spent_. Because the time is summed, many quick matches can
// use up MatchTimeOut just as one slow match can. The sum is checked after the match, and a total
// equal to the limit still passes.
bool EditModel::Match(const Pattern& pattern, std::string_view one) {
    const std::chrono::microseconds started = clock_();
    const bool matched = pattern.IsMatch(one);
    spent_ += clock_() - started;
    if (spent_ > MatchTimeOut) {
        throw PatternTimeoutException("The pattern " + pattern.Text() + " ran past its time-out.");
    }
    return matched;
}

// Compares this side's pattern with Ruby's own verdicts, one code point of the sample at a time,
// and refuses the pattern at the first difference. For the sample "a1" and the verdicts [true,
// false], the pattern must match "a" and must not match "1".
void EditModel::Prove(const Pattern& pattern, const RubyRef& check) {
    const RubyArray& args = check->AsArray();
    const std::string sample = args[0]->AsText();
    const RubyArray& verdicts = args[1]->AsArray();
    std::size_t index = 0;
    for (int32_t point : CodePoints::Of(sample)) {
        std::string one;
        CodePoints::Append(one, point);
        // A sample longer than its verdicts counts the absent ones as false.
        const bool ruby = index < verdicts.Count() && verdicts[index]->AsBool();
        const bool dll = Match(pattern, one);
        if (ruby != dll) {
            throw BridgeRequestException("The :allowed pattern " + pattern.Text() + " matches '" + one +
                                         "' in " +
                                         (ruby ? "Ruby but not in the DLL." : "the DLL but not in Ruby."));
        }
        ++index;
    }
}

void EditModel::ReadEcho(Box& box, const RubyRef& echo) {
    if (echo->IsNil()) {
        box.echo_key.reset();
        box.echo_ticks = 0;
        return;
    }
    const RubyArray& args = echo->AsArray();
    const int32_t key = args[0]->AsInt();
    // Both numbers are read before the box changes, so a bad second one cannot leave half an echo.
    const int32_t ticks = args[1]->AsInt();
    box.echo_key = key;
    box.echo_ticks = ticks;
}

// Reads the request into locals and builds the editor from them before the open box is replaced. A
// pattern that Prove refuses therefore leaves the earlier box as it was.
RubyRef EditModel::Open(const RubyRef& request) {
    const RubyHash& args = request->AsHash();
    StartCall();

    std::optional<Pattern> allowed;
    const RubyRef& allowed_value = args["allowed"];
    if (!allowed_value->IsNil()) {
        const RubyArray& pattern = allowed_value->AsArray();
        const std::string text = pattern[0]->AsText();
        const bool ignore_case = pattern[1]->AsBool();
        allowed.emplace(text, Pattern::Options{ignore_case, true, MatchTimeOut});
        const RubyRef& check = args["allowed_check"];
        if (!check->IsNil()) {
            Prove(*allowed, check);
        }
    }

    const RubyRef& max_value = args["max_chars"];
    const std::optional<int32_t> max_chars =
        max_value->IsNil() ? std::nullopt : std::optional<int32_t>(max_value->AsInt());
    const std::string text = args["text"]->AsText();
    std::optional<NumberRule> number;
    const RubyRef& number_value = args["number"];
    if (!number_value->IsNil()) {
        const RubyArray& bounds = number_value->AsArray();
        NumberRule rule;
        // A nil bound keeps the default that NumberRule starts with, so either side may be left
        // out.
        if (!bounds[0]->IsNil()) {
            rule.Min = bounds[0]->AsInt();
        }
        if (!bounds[1]->IsNil()) {
            rule.Max = bounds[1]->AsInt();
        }
        number = rule;
    }
    TextEditor editor(text, max_chars, std::move(allowed), number);
    // The editor's matches go through Match and so count against the same time budget. The
    // callback holds the model, not the editor, and thus stays good when the editor is moved into
    // the box.
    editor.SetMatcher([this](const Pattern& pattern, std::string_view one) { return Match(pattern, one); });

    Box box(++last_id_, std::move(editor));
    const RubyRef& mask = args["mask"];
    if (!mask->IsNil()) {
        const std::vector<int32_t> points = CodePoints::Of(mask->AsText());
        // Only the first code point masks: "*#" masks with *, and an empty text leaves the box
        // unmasked.
        if (!points.empty()) {
            box.mask = points.front();
        }
    }
    const RubyRef& alt_codes = args["alt_codes"];
    box.alt_code_ticks = alt_codes->IsNil() ? 0 : alt_codes->AsInt();
    const RubyRef& locked = args["locked"];
    // Anything but a Bool, nil included, opens the box unlocked.
    box.locked = locked->Kind() == RubyKind::Bool && locked->AsBool();

    box_.emplace(std::move(box));
    ReadEcho(*box_, args["echo"]);

    // Characters still waiting for the earlier box must not land in this one.
    pending_.clear();
    keyboard_->SetActive(true);
    // With no posted state to compare against, the first tick posts an event even if nothing was
    // typed.
    posted_.reset();
    return box_->id;
}

RubyRef EditModel::Close(const RubyRef& request) {
    const int32_t id = request->AsInt();
    // A late close for box 3 does nothing once box 4 is open.
    if (box_ && box_->id == id) {
        box_.reset();
        pending_.clear();
        keyboard_->SetActive(false);
    }
    return nullptr;
}

RubyRef EditModel::Set(const RubyRef& request) {
    const RubyHash& args = request->AsHash();
    const int32_t id = args["id"]->AsInt();
    if (!box_ || box_->id != id) {
        return nullptr;
    }
    if (const RubyRef* text = Present(args, "text")) {
        const std::string value = (*text)->AsText();
        const int32_t cursor = args["cursor"]->AsInt();
        box_->editor.Edit(value, cursor);
    }
    if (const RubyRef* locked = Present(args, "locked")) {
        box_->locked = (*locked)->AsBool();
    }
    // A nil under "echo" clears the expected echo, while leaving the key out keeps it; that is why
    // Present tells the two apart.
    if (const RubyRef* echo = Present(args, "echo")) {
        ReadEcho(*box_, *echo);
    }
    return nullptr;
}

RubyRef EditModel::View(const RubyRef& request) {
    const RubyHash& args = request->AsHash();
    const int32_t id = args["id"]->AsInt();
    const int32_t font = args["font"]->AsInt();
    const int32_t width = args["width"]->AsInt();
    const int32_t rows = args["rows"]->AsInt();
    if (!box_ || box_->id != id) {
        return nullptr;
    }
    // The box keeps a plain pointer to the font. Until a view is asked for there is no font, and
    // states carry no layout.
    box_->font = &text_->Font(font);
    box_->width = width;
    box_->rows = rows;
    Build(now_);
    // The answer counts as posted, so the next tick does not send the same state again.
    posted_ = now_;
    return ValueOf(now_);
}

// Types text straight into the editor, past pending_ and Filter, and answers one outcome for each
// code point, "none" and repeated refusals included. It leaves posted_ alone, so the next tick
// still reports a changed text.
RubyRef EditModel::Type(const RubyRef& request) {
    const RubyHash& args = request->AsHash();
    const int32_t id = args["id"]->AsInt();
    if (!box_ || box_->id != id) {
        return nullptr;
    }
    const std::vector<int32_t> points = CodePoints::Of(args["text"]->AsText());
    StartCall();
    auto outcomes = RubyArray::Make(points.size());
    for (int32_t point : points) {
        const EditOutcome outcome =
            box_->locked && point != EscapePoint ? EditOutcome::Refused : box_->editor.Type(point);
        outcomes->Add(OutcomeName(outcome));
    }
    auto answer = RubyHash::Make(3);
    answer->Add("outcomes", outcomes);
    answer->Add("text", box_->editor.Text());
    answer->Add("cursor", box_->editor.Cursor());
    return answer;
}

// Notes the character of a key whose typed text is to be swallowed, with the current frame. Space,
// digits and capital letters stand for themselves; 96 to 105 map to the digits, so 97 becomes 49,
// the character 1. Any other key forgets a drop still waiting.
void EditModel::Drop(int32_t key) {
    int32_t character = 0;
    if (key == 32 || (key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        character = key;
    } else if (key >= 96 && key <= 105) {
        character = key - 48;
    } else {
        dropped_.reset();
        return;
    }
    dropped_ = Dropped{host_->Now(), character};
}

// Removes characters that were not meant for the box, in three steps: the one noted by Drop, then
// the expected echo at the front, then whatever arrives with Alt. It works only on the text of
// this tick; characters already in pending_ are not touched.
void EditModel::Filter(std::vector<int32_t>& points, bool alt) {
    Box& box = *box_;
    if (dropped_) {
        // A drop stays armed for DropFrames frames after it was noted, since the character may
        // come later than the key. It removes the first match only.
        if (host_->Now() - dropped_->frame <= DropFrames) {
            for (auto at = points.begin(); at != points.end(); ++at) {
                if (AsciiUpper(*at) == dropped_->character) {
                    points.erase(at);
                    dropped_.reset();
                    break;
                }
            }
        } else {
            dropped_.reset();
        }
    }

    std::size_t skip = 0;
    if (box.echo_key) {
        const int32_t echo = *box.echo_key;
        // Stops at the lowest value, where one more decrement would overflow.
        if (box.echo_ticks > std::numeric_limits<int32_t>::min()) {
            --box.echo_ticks;
        }
        // The echo is given up after the first tick with characters or when its ticks run out.
        // With echo_ticks at 2, an empty tick leaves 1 and the next one is the last; a match in
        // that last tick still counts, because `echo` was copied beforehand.
        if (box.echo_ticks <= 0 || !points.empty()) {
            box.echo_key.reset();
        }
        if (!points.empty() && AsciiUpper(points.front()) == echo) {
            skip = 1;
        }
    }

    if (box.alt_code_ticks > 0) {
        // Alt refills the count and each later call lowers it by one. With alt_code_ticks at 3,
        // the calls after release give 2, 1 and 0, so characters are dropped for two more calls.
        // Zero alt_code_ticks turns this off.
        box.alt_left = alt ? box.alt_code_ticks : std::max(box.alt_left - 1, 0);
        if (box.alt_left > 0 && points.size() > skip) {
            host_->Log().Write("ui: dropped " + std::to_string(points.size() - skip) +
                               " characters typed with Alt");
            // The echo goes too, though the logged number leaves it out.
            points.clear();
            return;
        }
    }
    points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(skip));
}

// Feeds the waiting characters to the editor in order and collects their outcomes for the event.
void EditModel::TypePending() {
    Box& box = *box_;
    while (!pending_.empty()) {
        const int32_t point = pending_.front();
        pending_.pop_front();
        EditOutcome outcome;
        if (box.locked) {
            // A locked box discards what was typed instead of saving it up, but Escape still gets
            // through.
            if (point != EscapePoint) {
                continue;
            }
            outcome = box.editor.Type(point);
        } else if (box.editor.Number() && Printable(point)) {
            // In a number box neighbouring printable characters go in as one run with one outcome,
            // so 1, 2 and 3 typed in a single tick reach TypeAll together.
            run_.assign(1, point);
            while (!pending_.empty() && Printable(pending_.front())) {
                run_.push_back(pending_.front());
                pending_.pop_front();
            }
            outcome = box.editor.TypeAll(run_);
        } else {
            outcome = box.editor.Type(point);
        }
        // Refusals in a row are reported once, so a burst of bad characters gives the scripts a
        // single "refused".
        const bool repeated =
            outcome == EditOutcome::Refused && !outcomes_.empty() && outcomes_.back() == EditOutcome::Refused;
        if (outcome != EditOutcome::None && !repeated) {
            outcomes_.push_back(outcome);
        }
        // Stops so that the scripts can react first. Whatever was typed after it waits in pending_
        // for the next tick that takes text, unless Open or Close clears it.
        if (outcome == EditOutcome::Enter || outcome == EditOutcome::Escape) {
            break;
        }
    }
}

// Lays the current text out in lines, or gives null for a single-line box or one without a font.
// The result lives in spans_ and is overwritten by the next call.
const std::vector<TextSpan>* EditModel::Spans() {
    if (box_->rows <= 0 || box_->font == nullptr) {
        return nullptr;
    }
    spans_ = TextLayout::Spans(*box_->font, box_->editor.Points(), box_->width);
    return &spans_;
}

void EditModel::Tick(const RubyRef& input) {
    const RubyArray& args = input->As<RubyArray>("an Array");
    if (!box_ || args[0]->AsInt() != box_->id) {
        return;
    }
    // The input is [id, keys, take, scroll] with an optional Alt flag at the end. All of it is
    // read before the keyboard is emptied, so a malformed input does not lose typed text.
    const int32_t keys = args[1]->AsInt();
    const bool alt = args.Count() > 4 && !args[4]->IsNil() && args[4]->AsInt() != 0;
    const int32_t take = args[2]->AsInt();
    const int32_t scroll = args[3]->AsInt();
    StartCall();

    Box& box = *box_;
    int32_t count = 0;
    int32_t chars = 0;
    outcomes_.clear();
    if (take != 0) {
        ITypedText::Typed typed = keyboard_->Take();
        count = typed.count;
        taken_ = CodePoints::Of(typed.text);
        // Counted before Filter, so "chars" in the event includes characters that are then
        // dropped.
        chars = static_cast<int32_t>(taken_.size());
        Filter(taken_, alt);
        pending_.insert(pending_.end(), taken_.begin(), taken_.end());
        TypePending();
    }
    // Negative keys skip Follow altogether, which differs from 0, where Follow is told that no key
    // is held.
    if (keys >= 0) {
        EditKeys held = static_cast<EditKeys>(keys);
        if (box.locked) {
            // The cursor may still move in a locked box; only deleting is held back.
            held = Without(held, EditKeys::Delete);
        }
        for (const auto& [button, key] : kDirections) {
            // Keeps one numpad press from both typing a character and moving the cursor.
            if (Has(held, key) && input_->NumpadTyped(button)) {
                held = Without(held, key);
            }
        }
        const std::vector<TextSpan>* spans = Spans();
        box.editor.Follow(held, spans ? std::optional<std::span<const TextSpan>>(*spans) : std::nullopt);
    }
    if (scroll != 0) {
        // Laid out again because Follow may have changed the text. Without lines there is nothing
        // to scroll.
        if (const std::vector<TextSpan>* spans = Spans()) {
            box.editor.ScrollLines(*spans, box.rows, scroll);
        }
    }

    Build(now_);
    // A quiet tick posts nothing. Key presses, characters or outcomes force an event even when the
    // state came out equal, as after a refused character.
    if (count == 0 && chars == 0 && outcomes_.empty() && posted_ && *posted_ == now_) {
        return;
    }
    posted_ = now_;
    std::shared_ptr<RubyHash> event = ValueOf(now_);
    auto names = RubyArray::Make(outcomes_.size());
    for (EditOutcome outcome : outcomes_) {
        names->Add(OutcomeName(outcome));
    }
    event->Add("outcomes", names);
    event->Add("keys", count);
    event->Add("chars", chars);
    host_->Post(EventTopic, std::move(event));
}

// Fills a reused State from the box. Every field is set or reset first, so leftovers of an earlier
// box or view cannot make two equal states look different to Tick.
void EditModel::Build(State& into) {
    Box& box = *box_;
    TextEditor& editor = box.editor;
    into.id = box.id;
    into.points.assign(editor.Points().begin(), editor.Points().end());
    into.cursor = editor.Cursor();
    into.shown = editor.CursorShown();
    into.view = State::View::None;
    into.first = into.length = into.top = into.line = 0;
    into.x = 0;
    into.spans.clear();
    if (box.font != nullptr) {
        FontGlyphs& font = *box.font;
        const std::vector<int32_t>& points = editor.Points();
        if (box.rows <= 0) {
            into.view = State::View::Line;
            std::tie(into.first, into.length) = editor.Visible(font, box.width, box.mask);
            if (box.mask) {
                // Each masked character has the same width, so with a mask 10 wide, a first shown
                // character 3 and the cursor at 7, x is 40. The product is widened first so that
                // it cannot overflow 32 bits.
                into.x = static_cast<int64_t>(font.Width(*box.mask)) * (editor.Cursor() - into.first);
            } else {
                // Without a mask the real glyphs from the first shown character to the cursor are
                // measured. The first must not lie past the cursor, or the count would wrap to a
                // huge size.
                into.x = TextLayout::Width(font, std::span<const int32_t>(points).subspan(
                                                     static_cast<std::size_t>(into.first),
                                                     static_cast<std::size_t>(editor.Cursor() - into.first)));
            }
        } else {
            into.view = State::View::Area;
            into.spans = TextLayout::Spans(font, points, box.width);
            into.top = editor.FirstLine(into.spans, box.rows);
            into.line = TextLayout::SpanOf(into.spans, editor.Cursor());
            // Guards the index when the layout has no lines; x is then measured from the start of
            // the text.
            const int32_t start =
                into.spans.empty() ? 0 : into.spans[static_cast<std::size_t>(into.line)].Start;
            into.x = TextLayout::Width(font, std::span<const int32_t>(points).subspan(
                                                 static_cast<std::size_t>(start),
                                                 static_cast<std::size_t>(editor.Cursor() - start)));
        }
    }
    into.numbered = editor.Number().has_value();
    into.number = editor.Settled();
}

std::shared_ptr<RubyHash> EditModel::ValueOf(const State& state) {
    // Room for nine entries: up to six here and the three that Tick adds to its event.
    auto hash = RubyHash::Make(9);
    hash->Add("id", state.id);
    hash->Add("text", CodePoints::Text(state.points));
    hash->Add("cursor", state.cursor);
    hash->Add("shown", state.shown);
    switch (state.view) {
        case State::View::None:
            hash->Add("view", RubyNil::Value());
            break;
        case State::View::Line: {
            auto view = RubyHash::Make(1);
            view->Add("line", RubyArray::Of({state.first, state.length, state.x}));
            hash->Add("view", view);
            break;
        }
        case State::View::Area: {
            auto view = RubyHash::Make(1);
            view->Add("area",
                      RubyArray::Of({UiText::SpansValue(state.spans), state.top, state.line, state.x}));
            hash->Add("view", view);
            break;
        }
    }
    // The key exists only for a number box, so scripts can tell "not a number box" from nil, a
    // number box with no settled value.
    if (state.numbered) {
        hash->Add("number", state.number ? RubyRef(*state.number) : RubyNil::Value());
    }
    return hash;
}

}  // namespace qw

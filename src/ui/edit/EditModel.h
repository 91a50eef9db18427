#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "input/ITypedText.h"
#include "ui/edit/EditKeys.h"
#include "ui/IUiModel.h"
#include "ui/edit/TextEditor.h"
#include "ui/text/TextSpan.h"

namespace qw {

class FontGlyphs;
class InputModel;
class UiHost;
class UiText;

// The ui model "edit": the one text-entry box that may be open at a time. The scripts open it with
// its rules and tick it each frame with the editing keys they saw; the model takes what was typed
// since the last tick, removes what does not belong to the text (the echo of the key that opened
// the box, characters typed with Alt held, the character of a key the component tree used), types
// the rest into the box's editor and posts the box's state as "ui.edit" when it changed or something
// happened. Script thread only.
class EditModel : public IUiModel {
public:
    static constexpr std::string_view ModelName = "edit";
    static constexpr std::string_view OpenTopic = "ui.edit.open";
    static constexpr std::string_view CloseTopic = "ui.edit.close";
    static constexpr std::string_view SetTopic = "ui.edit.set";
    static constexpr std::string_view ViewTopic = "ui.edit.view";
    static constexpr std::string_view TypeTopic = "ui.edit.type";
    static constexpr std::string_view EventTopic = "ui.edit";
    static constexpr int32_t EscapePoint = 27;
    // A key the tree used still takes its character out of typed text this many frames later.
    static constexpr int64_t DropFrames = 3;
    // The time-out of one match of an "allowed" pattern, and the most matching one call may do.
    static constexpr std::chrono::milliseconds MatchTimeOut{50};

    // A monotonic clock; matching time is measured with it.
    using Clock = std::function<std::chrono::microseconds()>;

    // Makes the model and registers "ui.edit.open", "ui.edit.close", "ui.edit.set", "ui.edit.view"
    // and "ui.edit.type" on the host's context, which keeps the model for as long as it lives. The
    // model does not add itself to the host. Every argument but the clock must be given
    // (std::invalid_argument); no clock: the steady clock.
    static std::shared_ptr<EditModel> Make(UiHost* host, std::shared_ptr<UiText> text,
                                           std::shared_ptr<ITypedText> keyboard,
                                           std::shared_ptr<InputModel> input, Clock clock = {});
    EditModel(const EditModel&) = delete;
    EditModel& operator=(const EditModel&) = delete;

    std::string_view Name() const override { return ModelName; }
    // [id, keys, take, scroll, alt]: see the class comment.
    void Tick(const RubyRef& input) override;

    // The component tree used this key press: the character the key would type is taken out of the
    // next typed text, if it comes within DropFrames frames.
    void Drop(int32_t key);
    // The open box's editor, or null.
    TextEditor* Editor() { return box_ ? &box_->editor : nullptr; }

private:
    struct Box {
        Box(int32_t id, TextEditor editor) : id(id), editor(std::move(editor)) {}
        int32_t id = 0;
        TextEditor editor;
        std::optional<int32_t> mask;
        bool locked = false;
        std::optional<int32_t> echo_key;
        int32_t echo_ticks = 0;
        int32_t alt_code_ticks = 0;
        int32_t alt_left = 0;
        FontGlyphs* font = nullptr;
        int32_t width = 0;
        int32_t rows = 0;
    };

    // The box's state as the scripts see it; two states are equal exactly when their text forms are.
    struct State {
        enum class View { None, Line, Area };
        int32_t id = 0;
        std::vector<int32_t> points;
        int32_t cursor = 0;
        bool shown = false;
        View view = View::None;
        int32_t first = 0;
        int32_t length = 0;
        int64_t x = 0;
        std::vector<TextSpan> spans;
        int32_t top = 0;
        int32_t line = 0;
        bool numbered = false;
        std::optional<int32_t> number;
        bool operator==(const State&) const = default;
    };

    EditModel(UiHost* host, std::shared_ptr<UiText> text, std::shared_ptr<ITypedText> keyboard,
              std::shared_ptr<InputModel> input, Clock clock);
    static void Register(const std::shared_ptr<EditModel>& model);

    RubyRef Open(const RubyRef& request);
    RubyRef Close(const RubyRef& request);
    RubyRef Set(const RubyRef& request);
    RubyRef View(const RubyRef& request);
    RubyRef Type(const RubyRef& request);

    // One match of the allowed pattern, counted against this call's matching time.
    bool Match(const Pattern& pattern, std::string_view one);
    void StartCall() { spent_ = std::chrono::microseconds(0); }
    void Prove(const Pattern& pattern, const RubyRef& check);
    static void ReadEcho(Box& box, const RubyRef& echo);
    void Filter(std::vector<int32_t>& points, bool alt);
    void TypePending();
    // The box's wrapped lines when it has rows and a font.
    const std::vector<TextSpan>* Spans();
    void Build(State& into);
    static std::shared_ptr<RubyHash> ValueOf(const State& state);

    UiHost* host_;
    std::shared_ptr<UiText> text_;
    std::shared_ptr<ITypedText> keyboard_;
    std::shared_ptr<InputModel> input_;
    Clock clock_;
    std::chrono::microseconds spent_{0};
    std::deque<int32_t> pending_;
    std::optional<State> posted_;
    std::optional<Box> box_;
    int32_t last_id_ = 0;
    struct Dropped {
        int64_t frame = 0;
        int32_t character = 0;
    };
    std::optional<Dropped> dropped_;
    // Reused from tick to tick, so an idle frame allocates nothing.
    State now_;
    std::vector<int32_t> taken_;
    std::vector<EditOutcome> outcomes_;
    std::vector<TextSpan> spans_;
    std::vector<int32_t> run_;
};

}  // namespace qw

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/IUiModel.h"
#include "ui/notices/ToastStack.h"

namespace qw {

class UiHost;

// The ui model "notices": toasts that slide into a corner, stay a while, fade out and make room for
// the next. It queues the scripts' toasts in named stacks, shows them as their stack has room,
// moves and fades them each tick and reports them with the event "notices.toasts"; it also keeps a
// game clock that runs only while the game is in front. Script thread only.
class NoticeQueue : public IUiModel {
public:
    static constexpr std::string_view ModelName = "notices";
    static constexpr std::string_view ToastTopic = "notices.toast";
    static constexpr std::string_view StackTopic = "notices.stack";
    static constexpr std::string_view DropTopic = "notices.drop";
    static constexpr std::string_view DropGroupTopic = "notices.drop_group";
    static constexpr std::string_view ClockTopic = "notices.clock";
    static constexpr std::string_view EventTopic = "notices.toasts";
    static constexpr int32_t Most = ToastStack::Most;
    static constexpr double SlideSeconds = 0.25;
    static constexpr double MoveSeconds = 0.2;
    static constexpr double FadeSeconds = 1;
    static constexpr double DropLogSeconds = 60;
    static constexpr double MostFrameSeconds = 0.1;
    static constexpr std::string_view General = "";
    static constexpr int32_t Opaque = 255;

    // Monotonic seconds.
    using Stopwatch = std::function<double()>;
    using Front = std::function<bool()>;
    using LogLine = std::function<void(const std::string&)>;
    using Poster = std::function<void(std::string_view topic, RubyRef payload)>;

    // Makes the queue of the host's context over a stopwatch started now, the context's log and the
    // host's events; adds it to the host, then registers "notices.toast", "notices.stack",
    // "notices.drop", "notices.drop_group" and "notices.clock". `front` tells whether the game is in front.
    static std::shared_ptr<NoticeQueue> Register(UiHost& host, Front front);

    NoticeQueue(Stopwatch clock, Front front, LogLine log, Poster post);

    std::string_view Name() const override { return ModelName; }
    // Ages the shown toasts, ends the faded ones, shows what has room, lays the stacks out and
    // reports; the scripts' value for the model is ignored.
    void Tick(const RubyRef& input) override;

    // [id, ms or nil, key or nil, group or nil, width, height, stack or nil] -> the toast's time in
    // ms, or nil when its stack is unknown.
    RubyRef Add(const RubyRef& request);
    // [name or nil, options] -> the stack's placement.
    RubyRef Define(const RubyRef& request);
    // key or nil -> whether a toast had that key.
    RubyRef Drop(const RubyRef& key);
    // group -> how many toasts were ended or removed.
    RubyRef DropGroup(const RubyRef& group);
    // -> the game clock in ms.
    RubyRef Clock();

    // One toast reported as shown: where it is and how opaque.
    struct Shown {
        int64_t Id = 0;
        int32_t X = 0;
        int32_t Y = 0;
        int32_t Opacity = 0;
        bool operator==(const Shown&) const = default;
    };
    // What the last event reported as shown, in queue order.
    const std::vector<Shown>& Told() const { return told_; }

    // Easing of a share clamped to 0..1.
    static double EaseOut(double share);
    static double EaseInOut(double share);

private:
    class Toast {
    public:
        Toast(int64_t id, double seconds, std::optional<std::string> key, std::optional<std::string> group,
              std::size_t stack, int32_t width, int32_t height);
        // Shows this toast where the replaced one was, fully faded in.
        void TakePlaceOf(const Toast& other);
        void Show(int64_t place);
        void MoveTo(const ToastStack& rules, double distance);
        void Count(double passed);
        // Starts the fade-out now, unless it has begun.
        void End();

        bool Faded() const { return left_ <= -FadeSeconds; }
        double Fading() const { return EaseInOut(-left_); }
        double Space() const;
        int32_t Opacity() const;

        int64_t Id;
        std::optional<std::string> Key;
        std::optional<std::string> Group;
        std::size_t Stack;  // place in stacks_, which never moves
        int32_t Width;
        int32_t Height;
        bool IsShown = false;
        int64_t Place = 0;
        int32_t X = 0;
        int32_t Y = 0;

    private:
        double left_;
        double age_ = 0;
    };

    // The place of the stack of that name in stacks_, or none.
    std::optional<std::size_t> StackOf(std::string_view name) const;
    void Lay(std::size_t stack);
    // Ends or removes the toasts that match; answers how many did.
    int64_t End(const std::function<bool(const Toast&)>& match);
    void Tell();
    void LogDropped(double now);

    std::vector<Toast> toasts_;
    std::vector<std::pair<std::string, ToastStack>> stacks_;
    std::vector<int64_t> gone_;
    std::vector<Shown> told_;
    std::vector<Shown> telling_;        // reused by each tick
    std::vector<Toast*> laying_;     // reused by each tick
    Stopwatch clock_;
    Front front_;
    LogLine log_;
    Poster post_;
    std::optional<double> ticked_at_;
    std::optional<double> clock_at_;
    double counted_ = 0;
    int32_t dropped_ = 0;
    std::optional<double> dropped_logged_;
    int64_t last_shown_ = 0;
};

}  // namespace qw

/*
 * Keeps script toasts in one queue and takes each from waiting to shown to fading to gone.
 * Requests change only the queue or its stacks; Tick does the visible work in a fixed order: age,
 * remove the faded, fill free room, lay out, report. A toast refers to its stack by index, and its
 * id leaves through gone_, which Tell posts once and empties. Clock counts apart from the toasts.
 */
#include "ui/notices/NoticeQueue.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "ui/UiHost.h"

namespace qw {

namespace {

// Seconds as whole milliseconds, halves to even; the largest 64-bit value for anything beyond it.
int64_t Milliseconds(double seconds) {
    const double ms = ToastStack::RoundHalfEven(seconds * 1000);
    constexpr double beyond = 9223372036854775808.0;  // 2^63
    // The largest int64_t has no exact double, so the bound is 2^63 itself. The negated test also
    // sends NaN to the maximum.
    if (!(ms < beyond)) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(ms);
}

std::optional<std::string> OptionalText(const RubyRef& value) {
    if (value->IsNil()) {
        return std::nullopt;
    }
    return value->AsText();
}

}  // namespace

// ---- Toast ----

NoticeQueue::Toast::Toast(int64_t id, double seconds, std::optional<std::string> key,
                          std::optional<std::string> group, std::size_t stack, int32_t width, int32_t height)
    : Id(id),
      Key(std::move(key)),
      Group(std::move(group)),
      Stack(stack),
      Width(width),
      Height(height),
      left_(seconds) {}

// With age_ at SlideSeconds the slide is over, the Space whole and the fade-in done, so a
// replacement does not enter again. left_ stays the new toast's own, so its time starts afresh.
void NoticeQueue::Toast::TakePlaceOf(const Toast& other) {
    IsShown = true;
    Place = other.Place;
    X = other.X;
    Y = other.Y;
    age_ = SlideSeconds;
}

void NoticeQueue::Toast::Show(int64_t place) {
    IsShown = true;
    Place = place;
}

void NoticeQueue::Toast::MoveTo(const ToastStack& rules, double distance) {
    const double slide = 1 - EaseOut(age_ / SlideSeconds);
    const auto [x, y] = rules.Offset(distance, slide, Fading(), Width, Height);
    X = x;
    Y = y;
}

// left_ runs on below 0 to time the fade. Tick calls this only for shown toasts, so waiting uses
// up no time.
void NoticeQueue::Toast::Count(double passed) {
    left_ -= passed;
    age_ += passed;
}

// The min leaves a fade already under way where it is; plain 0 would start it over.
void NoticeQueue::Toast::End() {
    left_ = std::min(left_, 0.0);
}

// The room taken in the stack, a gap of 4 included. It opens over MoveSeconds and closes with the
// fade, so neighbours glide. A settled toast 40 high takes 44; half a second into its fade
// EaseInOut(0.5) is 0.5, which leaves 22.
double NoticeQueue::Toast::Space() const {
    return (static_cast<double>(Height) + 4) * EaseOut(age_ / MoveSeconds) * (1 - Fading());
}

// Taking the smaller share keeps a toast that ends while still appearing from jumping to full
// opacity. With left_ at -0.25 after the fade-in, 0.75 * 255 = 191.25 gives 191.
int32_t NoticeQueue::Toast::Opacity() const {
    const double in = std::min(age_ / SlideSeconds, 1.0);
    const double out = std::clamp(left_ / FadeSeconds + 1, 0.0, 1.0);
    return static_cast<int32_t>(ToastStack::RoundHalfEven(std::min(in, out) * Opaque));
}

// ---- NoticeQueue ----

double NoticeQueue::EaseOut(double share) {
    const double c = 1 - std::clamp(share, 0.0, 1.0);
    return 1 - c * c * c;
}

double NoticeQueue::EaseInOut(double share) {
    const double c = std::clamp(share, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

std::shared_ptr<NoticeQueue> NoticeQueue::Register(UiHost& host, Front front) {
    const auto start = std::chrono::steady_clock::now();
    Stopwatch clock = [start] {
        using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
        const auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now() - start).count();
        return static_cast<double>(ticks) / 1e7;
    };
    UiHost* owner = &host;  // the host owns the queue, so it outlives it
    auto queue = std::make_shared<NoticeQueue>(
        std::move(clock), std::move(front), [owner](const std::string& line) { owner->Log().Write(line); },
        [owner](std::string_view topic, RubyRef payload) { owner->Post(topic, std::move(payload)); });
    host.Add(queue);
    BridgeContext& context = host.Context();
    context.Register(std::string(ToastTopic),
                     [queue](BridgeContext&, const RubyRef& request) { return queue->Add(request); });
    context.Register(std::string(StackTopic),
                     [queue](BridgeContext&, const RubyRef& request) { return queue->Define(request); });
    context.Register(std::string(DropTopic),
                     [queue](BridgeContext&, const RubyRef& request) { return queue->Drop(request); });
    context.Register(std::string(DropGroupTopic),
                     [queue](BridgeContext&, const RubyRef& request) { return queue->DropGroup(request); });
    context.Register(std::string(ClockTopic), [queue](BridgeContext&, const RubyRef&) { return queue->Clock(); });
    return queue;
}

NoticeQueue::NoticeQueue(Stopwatch clock, Front front, LogLine log, Poster post)
    : clock_(std::move(clock)), front_(std::move(front)), log_(std::move(log)), post_(std::move(post)) {
    if (!clock_ || !front_ || !log_ || !post_) {
        throw std::invalid_argument("NoticeQueue: the clock, front, log and post functions must be given");
    }
    // The general stack exists with default rules before any Define, so a toast without a stack
    // name finds it.
    stacks_.emplace_back(std::string(General), ToastStack());
}

std::optional<std::size_t> NoticeQueue::StackOf(std::string_view name) const {
    for (std::size_t i = 0; i < stacks_.size(); ++i) {
        if (stacks_[i].first == name) {
            return i;
        }
    }
    return std::nullopt;
}

RubyRef NoticeQueue::Add(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const RubyRef& named = args[6];
    const std::string name = named->IsNil() ? std::string(General) : named->AsText();
    const std::optional<std::size_t> stack = StackOf(name);
    // Checked before the queue is touched, so a refusal changes nothing and answers nil.
    if (!stack) {
        log_("notices: toast " + args[0]->ToString() + " was refused: no mod defined the toast stack " + name);
        return RubyNil::Value();
    }
    const RubyRef& time = args[1];
    const bool timed = !time->IsNil();
    const int64_t ms = timed ? time->AsLong() : 0;
    std::optional<std::string> key = OptionalText(args[2]);
    const int64_t id = args[0]->AsLong();
    std::optional<std::string> group = OptionalText(args[3]);
    const int32_t width = args[4]->AsInt();
    const int32_t height = args[5]->AsInt();

    if (toasts_.empty()) {
        ticked_at_.reset();
    }
    double seconds = timed ? static_cast<double>(ms) / 1000 : stacks_[*stack].second.Seconds();
    // A time of 0 or less still shows the toast, but its fade starts together with its slide:
    // opacity peaks near 0.8, around 0.2 s, where age / 0.25 meets 1 - age.
    if (!(seconds > 0)) {
        seconds = 0;
    }
    Toast toast(id, seconds, std::move(key), std::move(group), *stack, width, height);
    // A key is matched only within its stack. The new toast takes the old one's slot in toasts_,
    // and with it the turn if that one was still waiting.
    auto same = toast.Key ? std::find_if(toasts_.begin(), toasts_.end(),
                                         [&](const Toast& t) { return t.Stack == *stack && t.Key == toast.Key; })
                          : toasts_.end();
    if (same != toasts_.end()) {
        if (same->IsShown) {
            toast.TakePlaceOf(*same);
        }
        gone_.push_back(same->Id);
        *same = std::move(toast);
    } else {
        toasts_.push_back(std::move(toast));
    }

    auto held = std::count_if(toasts_.begin(), toasts_.end(), [&](const Toast& t) { return t.Stack == *stack; });
    while (held > Most) {
        // Only waiting toasts are dropped, the first in the queue before the rest. If all the
        // others are shown, that is the new toast itself.
        auto waiting = std::find_if(toasts_.begin(), toasts_.end(),
                                    [&](const Toast& t) { return t.Stack == *stack && !t.IsShown; });
        if (waiting == toasts_.end()) {
            break;
        }
        gone_.push_back(waiting->Id);
        toasts_.erase(waiting);
        ++dropped_;
        --held;
    }
    return Milliseconds(seconds);
}

RubyRef NoticeQueue::Define(const RubyRef& request) {
    const RubyArray& args = request->AsArray();
    const RubyRef& named = args[0];
    std::optional<std::string> name = named->IsNil() ? std::nullopt : std::optional<std::string>(named->AsText());
    // An empty name is the general stack's, which the stack stored under it is.
    if (name && name->empty()) {
        name.reset();
    }
    const RubyHash& options = args[1]->AsHash();
    const std::string place = name.value_or(std::string(General));
    ToastStack stack = ToastStack::Read(std::move(name), options, log_);
    RubyRef placement = stack.Placement();
    if (const std::optional<std::size_t> known = StackOf(place)) {
        // Replaced at the same index, so toasts that refer to it stay valid and follow the new
        // rules from the next Tick.
        stacks_[*known].second = std::move(stack);
    } else {
        stacks_.emplace_back(place, std::move(stack));
    }
    return placement;
}

int64_t NoticeQueue::End(const std::function<bool(const Toast&)>& match) {
    int64_t matched = 0;
    std::size_t kept = 0;
    // Compacts in place and keeps the order. A waiting toast leaves at once; a shown one stays
    // until Tick sees its fade end. One already fading still counts as matched.
    for (std::size_t i = 0; i < toasts_.size(); ++i) {
        Toast& toast = toasts_[i];
        if (match(toast)) {
            ++matched;
            if (!toast.IsShown) {
                gone_.push_back(toast.Id);
                continue;
            }
            toast.End();
        }
        if (kept != i) {
            toasts_[kept] = std::move(toast);
        }
        ++kept;
    }
    toasts_.erase(toasts_.begin() + static_cast<std::ptrdiff_t>(kept), toasts_.end());
    return matched;
}

RubyRef NoticeQueue::Drop(const RubyRef& key) {
    if (key->IsNil()) {
        return false;
    }
    const std::string text = key->AsText();
    return End([&](const Toast& toast) { return toast.Key == text; }) > 0;
}

RubyRef NoticeQueue::DropGroup(const RubyRef& group) {
    const std::string text = group->AsText();
    return End([&](const Toast& toast) { return toast.Group == text; });
}

RubyRef NoticeQueue::Clock() {
    const double now = clock_();
    // Adds the time since the last call, at most MostFrameSeconds. clock_at_ moves on even when
    // the game is not in front, so time away is not added on return. Calls in front at 10, 10.016
    // and 15 s add 0.016 and 0.1, which makes 116 ms.
    if (front_() && clock_at_) {
        counted_ += std::min(now - *clock_at_, MostFrameSeconds);
    }
    clock_at_ = now;
    return Milliseconds(counted_);
}

void NoticeQueue::Tick(const RubyRef&) {
    const double now = clock_();
    const double passed = ticked_at_ ? std::max(0.0, now - *ticked_at_) : 0.0;
    ticked_at_ = now;

    std::size_t kept = 0;
    for (std::size_t i = 0; i < toasts_.size(); ++i) {
        Toast& toast = toasts_[i];
        if (toast.IsShown) {
            toast.Count(passed);
            if (toast.Faded()) {
                gone_.push_back(toast.Id);
                continue;
            }
        }
        if (kept != i) {
            toasts_[kept] = std::move(toast);
        }
        ++kept;
    }
    toasts_.erase(toasts_.begin() + static_cast<std::ptrdiff_t>(kept), toasts_.end());

    // Runs once the faded toasts are out, so their room is filled in the same tick. Fading toasts
    // still take room, and after a Define with fewer places room can be negative, which shows
    // nothing new.
    for (std::size_t stack = 0; stack < stacks_.size(); ++stack) {
        int64_t room = stacks_[stack].second.MostShown();
        for (const Toast& toast : toasts_) {
            room -= toast.Stack == stack && toast.IsShown ? 1 : 0;
        }
        for (Toast& toast : toasts_) {
            if (room <= 0) {
                break;
            }
            if (toast.Stack == stack && !toast.IsShown) {
                toast.Show(++last_shown_);
                --room;
            }
        }
        Lay(stack);
    }
    LogDropped(now);
    Tell();
}

void NoticeQueue::Lay(std::size_t stack) {
    const ToastStack& rules = stacks_[stack].second;
    laying_.clear();
    for (Toast& toast : toasts_) {
        if (toast.Stack == stack && toast.IsShown) {
            laying_.push_back(&toast);
        }
    }
    if (rules.NewestAtStart()) {
        std::sort(laying_.begin(), laying_.end(), [](const Toast* a, const Toast* b) { return a->Place > b->Place; });
    } else {
        std::sort(laying_.begin(), laying_.end(), [](const Toast* a, const Toast* b) { return a->Place < b->Place; });
    }
    double distance = 0;
    // Each toast starts where the Space of those before it ends: two settled toasts 40 high lie at
    // 0 and 44.
    for (Toast* toast : laying_) {
        toast->MoveTo(rules, distance);
        distance += toast->Space();
    }
}

void NoticeQueue::Tell() {
    telling_.clear();
    for (const Toast& toast : toasts_) {
        if (toast.IsShown) {
            telling_.push_back({toast.Id, toast.X, toast.Y, toast.Opacity()});
        }
    }
    if (gone_.empty() && telling_ == told_) {
        return;
    }
    auto shown = RubyArray::Make(telling_.size());
    for (const Shown& toast : telling_) {
        shown->Add(RubyArray::Of({toast.Id, toast.X, toast.Y, toast.Opacity}));
    }
    auto gone = RubyArray::Make(gone_.size());
    for (int64_t id : gone_) {
        gone->Add(id);
    }
    auto payload = RubyHash::Make(2);
    payload->Add("shown", shown);
    payload->Add("gone", gone);
    // Cleared before post_ runs, so an id added during that call waits for the next event instead
    // of being lost.
    gone_.clear();
    told_.swap(telling_);
    post_(EventTopic, std::move(payload));
}

void NoticeQueue::LogDropped(double now) {
    // Drops are summed over all stacks between lines. After 3 dropped and logged at 0 s, 5 more at
    // 10 s are logged at about 60 s, as 5.
    if (dropped_ <= 0 || (dropped_logged_ && now - *dropped_logged_ < DropLogSeconds)) {
        return;
    }
    log_("notices: a toast stack was full, so the oldest " + std::to_string(dropped_) +
         (dropped_ == 1 ? " waiting toast was dropped" : " waiting toasts were dropped"));
    dropped_ = 0;
    dropped_logged_ = now;
}

}  // namespace qw

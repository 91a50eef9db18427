/*
 * Words the timeout failures for a passed deadline and for a silent connection, both of kind
 * TimedOut and both giving their limit through DurationText.
 */
#include "mods/site/HttpClient.h"

namespace qw {

std::string HttpClient::DurationText(std::chrono::milliseconds duration) {
    // 1500 ms stays "1500 ms", since the division would drop the half second.
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

HttpException HttpClient::PastDeadline(std::chrono::milliseconds deadline) {
    return HttpException(HttpException::Kind::TimedOut,
                         "the answer was not complete within " + DurationText(deadline));
}

HttpException HttpClient::Silent(std::chrono::milliseconds idle) {
    return HttpException(HttpException::Kind::TimedOut, "nothing came for " + DurationText(idle));
}

}  // namespace qw

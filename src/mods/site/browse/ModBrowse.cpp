/*
 * Decides whether a mod passes the player's picks and search, how two mods compare in a chosen
 * order, and which filter rows a browse offers with their counts. Passes and Matches each judge
 * one mod or text alone. Comparer turns an order name into a comparison built on Latest or Either,
 * with the name as tie-break. Filters drops null metas once and hands the remaining list to the
 * four row builders, which use positions in it to count a mod once per row. Keywords, languages
 * and searches ignore case, while slugs, platforms and game editions must match exactly.
 */
#include "mods/site/browse/ModBrowse.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/TextHelpers.h"

namespace qw {
namespace {

// `text` under simple case folding: two texts fold alike exactly when they compare equal ordinally
// ignoring case, so folded texts serve as keys and as haystacks for substring search.
std::string Fold(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        // ASCII bytes are folded in place without decoding, so 'Q' (0x51) becomes 'q' (0x71).
        // Other bytes go through NextCodePoint, which must move `pos` past the sequence it reads
        // or the loop would not end.
        if (byte < 0x80) {
            folded.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                                        : static_cast<char>(byte));
            ++pos;
            continue;
        }
        TextHelpers::AppendUtf8(folded, TextHelpers::FoldCase(TextHelpers::NextCodePoint(text, pos)));
    }
    return folded;
}

// Reduces a comparison result of any size to -1, 0 or 1: 7 gives 1 - 0 and -7 gives 0 - 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Exact search in which case matters, so "PC" does not match "pc".
bool ContainsOrdinal(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Both sides must already have gone through Fold; the comparison itself is exact, so an unfolded
// text with capitals would be missed.
bool ContainsFolded(const std::vector<std::string>& folded_list, std::string_view folded) {
    return std::find(folded_list.begin(), folded_list.end(), folded) != folded_list.end();
}

// Keeps the order and length of `list`, so entry p of the result is the folded form of entry p.
// KeywordRows relies on that to get back to the original spelling.
std::vector<std::string> FoldAll(const std::vector<std::string>& list) {
    std::vector<std::string> folded;
    folded.reserve(list.size());
    for (const std::string& text : list) {
        folded.push_back(Fold(text));
    }
    return folded;
}

// Whether any entry of `one` equals any entry of `other` ignoring case.
bool AnyIgnoringCase(const std::vector<std::string>& one, const std::vector<std::string>& other) {
    for (const std::string& a : one) {
        for (const std::string& b : other) {
            if (TextHelpers::EqualsIgnoreCase(a, b)) {
                return true;
            }
        }
    }
    return false;
}

// A mod without site data counts as one without a date, which Latest places after the dated ones.
std::optional<DateTimeOffset> UpdatedOf(const SiteMeta* meta) {
    return meta != nullptr ? meta->updated_at : std::nullopt;
}

std::optional<DateTimeOffset> CreatedOf(const SiteMeta* meta) {
    return meta != nullptr ? meta->created_at : std::nullopt;
}

std::optional<std::int64_t> DownloadsValue(const SiteMeta& meta) {
    return meta.downloads;
}

std::optional<std::int64_t> UpdatedValue(const SiteMeta& meta) {
    if (!meta.updated_at) {
        return std::nullopt;
    }
    // The tick number lets Either compare a date in the same way as a count, the larger value
    // first.
    return meta.updated_at->utc_ticks;
}

std::optional<std::int64_t> UpvotesValue(const SiteMeta& meta) {
    return meta.upvotes;
}

// The order matters: Either reads a later entry only when the earlier ones tie. Two mods with 500
// downloads each are therefore ordered by their update time.
constexpr std::array<ModBrowse::Value, 2> DownloadsValues = {DownloadsValue, UpdatedValue};
constexpr std::array<ModBrowse::Value, 1> RatingValues = {UpvotesValue};

// Names that differ only in case give 0, so the order between such items is left to whatever sort
// uses the comparison.
int ByName(const ModBrowse::Item& one, const ModBrowse::Item& other) {
    return Sign(TextHelpers::CompareOrdinalIgnoreCase(one.name, other.name));
}

// A group of texts that are equal ignoring case, named by the first spelling met.
struct Group {
    // A view of the caller's text, not a copy: the metas or picks it came from must outlive the
    // group.
    std::string_view spelling;
    std::int32_t mods = 0;
    // 1 + the index of the last meta counted, so a meta counts once however often it names the group.
    std::size_t last = 0;
};

// Groups ignoring case, in the order first met.
class Groups {
public:
    // Finds or adds the group without counting a mod, which lets LanguageRows add picks with a
    // count of 0. The reference points into order_, so use it before the next call that may add a
    // group.
    Group& Of(std::string_view text) {
        // The size before the insert is the position the new group is about to get, so index_ and
        // order_ stay in step.
        auto [at, added] = index_.try_emplace(Fold(text), order_.size());
        if (added) {
            order_.push_back(Group{text});
        }
        return order_[at->second];
    }
    void Count(std::string_view text, std::size_t meta) {
        Group& group = Of(text);
        // Works only when all texts of one meta are counted before the next meta's. If meta 0
        // names "UI" and "ui", the first sets last to 1 and mods to 1, and the second finds last
        // == 1 and adds nothing; meta 1 then brings mods to 2.
        if (group.last != meta + 1) {
            group.last = meta + 1;
            ++group.mods;
        }
    }
    // The number of metas in the group of `folded`, 0 when none names it.
    std::int32_t ModsOfFolded(const std::string& folded) const {
        const auto found = index_.find(folded);
        return found != index_.end() ? order_[found->second].mods : 0;
    }
    // index_ holds positions in this vector, so reordering or removing entries here would make
    // later lookups return the wrong group. Sort a copy instead.
    std::vector<Group>& InOrder() { return order_; }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Group> order_;
};

RecordList<BrowseCount> CategoryRows(const std::vector<const SiteMeta*>& known, const SiteFilterOptions* options,
                                     const BrowsePicks& picks) {
    struct Count {
        std::int32_t mods = 0;
        std::size_t last = 0;
    };
    // Keyed by views of the slugs inside the metas, which must stay alive while the map is used.
    // Slugs that differ in case count as separate categories.
    std::unordered_map<std::string_view, Count> counts;
    std::vector<const SiteCategory*> met;
    for (std::size_t i = 0; i < known.size(); ++i) {
        for (const SiteCategory& category : *known[i]->categories) {
            auto [at, added] = counts.try_emplace(category.slug);
            if (added) {
                met.push_back(&category);
            }
            // i + 1 marks the last mod counted, keeping 0 free for "none yet", so a slug listed
            // twice by one mod adds 1.
            if (at->second.last != i + 1) {
                at->second.last = i + 1;
                ++at->second.mods;
            }
        }
    }
    std::vector<const SiteCategory*> offered;
    // Given options fix both the set and the order of the categories. Without them the categories
    // met in the metas serve, each named as where its slug first appeared and sorted by name.
    if (options != nullptr) {
        offered.reserve(options->categories->size());
        for (const SiteCategory& category : *options->categories) {
            offered.push_back(&category);
        }
    } else {
        offered = std::move(met);
        std::stable_sort(offered.begin(), offered.end(), [](const SiteCategory* a, const SiteCategory* b) {
            return TextHelpers::CompareOrdinalIgnoreCase(a->name, b->name) < 0;
        });
    }
    std::vector<BrowseCount> rows;
    for (const SiteCategory* category : offered) {
        const auto found = counts.find(category->slug);
        const std::int32_t mods = found != counts.end() ? found->second.mods : 0;
        const bool picked = ContainsOrdinal(*picks.categories, category->slug);
        // A category no known mod has is left out, unless it is picked; then it stays as a row
        // with count 0.
        if (mods != 0 || picked) {
            rows.push_back(BrowseCount{category->slug, category->name, mods, picked});
        }
    }
    return MakeRecordList(std::move(rows));
}

RecordList<BrowseCount> KeywordRows(const std::vector<const SiteMeta*>& known, const SiteFilterOptions* options,
                                    const BrowsePicks& picks) {
    Groups use;
    for (std::size_t i = 0; i < known.size(); ++i) {
        for (const std::string& keyword : *known[i]->keywords) {
            use.Count(keyword, i);
        }
    }
    std::vector<std::string_view> offered;
    if (options != nullptr) {
        offered.assign(options->keywords->begin(), options->keywords->end());
    } else {
        // Sorted as a copy because ModsOfFolded below still looks up groups by their position in
        // the original vector.
        std::vector<Group> used = use.InOrder();
        std::stable_sort(used.begin(), used.end(), [](const Group& a, const Group& b) {
            if (a.mods != b.mods) {
                return a.mods > b.mods;
            }
            return TextHelpers::CompareOrdinalIgnoreCase(a.spelling, b.spelling) < 0;
        });
        offered.reserve(used.size());
        for (const Group& group : used) {
            offered.push_back(group.spelling);
        }
    }
    // The cut comes before the picks are added, so a picked keyword beyond the limit still gets
    // its row.
    if (offered.size() > ModBrowse::MostKeywords) {
        offered.resize(ModBrowse::MostKeywords);
    }
    // The folded form of each keyword to show: the offered ones first, then the picks beyond them.
    std::vector<std::string> shown;
    shown.reserve(offered.size() + picks.keywords->size());
    for (std::string_view keyword : offered) {
        shown.push_back(Fold(keyword));
    }
    const std::vector<std::string> picked = FoldAll(*picks.keywords);
    const std::vector<std::string> top = shown;
    for (std::size_t p = 0; p < picked.size(); ++p) {
        // `offered` and `shown` must grow together, since the loop below pairs them by index: one
        // holds the spelling to show, the other the key to count by.
        if (!ContainsFolded(top, picked[p])) {
            offered.push_back((*picks.keywords)[p]);
            shown.push_back(picked[p]);
        }
    }
    std::vector<BrowseCount> rows;
    for (std::size_t k = 0; k < offered.size(); ++k) {
        const std::int32_t mods = use.ModsOfFolded(shown[k]);
        const bool is_picked = ContainsFolded(picked, shown[k]);
        if (mods != 0 || is_picked) {
            rows.push_back(BrowseCount{std::string(offered[k]), std::string(offered[k]), mods, is_picked});
        }
    }
    return MakeRecordList(std::move(rows));
}

RecordList<BrowseCount> LanguageRows(const std::vector<const SiteMeta*>& known, const BrowsePicks& picks) {
    Groups languages;
    for (std::size_t i = 0; i < known.size(); ++i) {
        for (const std::string& language : *known[i]->languages) {
            languages.Count(language, i);
        }
    }
    // Added after the metas, so a picked language that some mod names joins that group and keeps
    // the mod's spelling, while one that no mod names gets a row with count 0.
    for (const std::string& language : *picks.languages) {
        languages.Of(language);
    }
    const std::vector<std::string> picked = FoldAll(*picks.languages);
    std::vector<BrowseCount> rows;
    rows.reserve(languages.InOrder().size());
    for (const Group& group : languages.InOrder()) {
        rows.push_back(BrowseCount{std::string(group.spelling), ModBrowse::LanguageName(group.spelling), group.mods,
                                   ContainsFolded(picked, Fold(group.spelling))});
    }
    // Most used languages first, and equal counts by display name rather than by tag.
    std::stable_sort(rows.begin(), rows.end(), [](const BrowseCount& a, const BrowseCount& b) {
        if (a.mods != b.mods) {
            return a.mods > b.mods;
        }
        return TextHelpers::CompareOrdinalIgnoreCase(a.name, b.name) < 0;
    });
    return MakeRecordList(std::move(rows));
}

RecordList<BrowseCount> GameRows(const std::vector<const SiteMeta*>& known, const BrowsePicks& picks) {
    std::vector<BrowseCount> rows;
    rows.reserve(ModBrowse::Games.size());
    // Every edition gets a row in the fixed order of Games, even with count 0, unlike the
    // categories and keywords.
    for (std::string_view game : ModBrowse::Games) {
        std::int32_t mods = 0;
        for (const SiteMeta* meta : known) {
            if (ContainsOrdinal(*meta->works_with, game)) {
                ++mods;
            }
        }
        rows.push_back(BrowseCount{std::string(game), std::string(game), mods, ContainsOrdinal(*picks.games, game)});
    }
    return MakeRecordList(std::move(rows));
}

}  // namespace

// The tag is matched ignoring case, and one that is not in the table is returned unchanged as its
// own name.
std::string ModBrowse::LanguageName(std::string_view tag) {
    for (const auto& [known, name] : LanguageNames) {
        if (TextHelpers::EqualsIgnoreCase(known, tag)) {
            return std::string(name);
        }
    }
    return std::string(tag);
}

// An empty pick list sets no condition. A null `meta` is allowed and is judged by the values of
// SiteMeta::None() for everything but the platform.
bool ModBrowse::Passes(const SiteMeta* meta, const BrowsePicks& picks) {
    if (picks.platform != AnyPlatform) {
        const bool listed = meta != nullptr && !meta->platforms->empty();
        // A mod that lists no platforms, or has no site data, counts as "pc" only: it passes for a
        // "pc" pick and fails for "android".
        if (listed ? !ContainsOrdinal(*meta->platforms, picks.platform) : picks.platform != "pc") {
            return false;
        }
    }
    const SiteMeta& known = meta != nullptr ? *meta : SiteMeta::None();
    if (!picks.categories->empty() &&
        std::none_of(known.categories->begin(), known.categories->end(), [&](const SiteCategory& category) {
            return ContainsOrdinal(*picks.categories, category.slug);
        })) {
        return false;
    }
    if (!picks.keywords->empty() && !AnyIgnoringCase(*known.keywords, *picks.keywords)) {
        return false;
    }
    if (!picks.languages->empty() && !AnyIgnoringCase(*known.languages, *picks.languages)) {
        return false;
    }
    if (!picks.games->empty() &&
        std::none_of(known.works_with->begin(), known.works_with->end(),
                     [&](const std::string& game) { return ContainsOrdinal(*picks.games, game); })) {
        return false;
    }
    return true;
}

// Splits `search` at white space and needs every word somewhere in `text`, in any order and also
// inside longer words: "map big" matches "BigMap". An empty or blank search matches everything.
bool ModBrowse::Matches(std::string_view text, std::string_view search) {
    std::string haystack;
    bool folded = false;
    std::size_t pos = 0;
    while (pos < search.size()) {
        std::size_t start = pos;
        std::size_t next = pos;
        if (TextHelpers::IsWhiteSpace(TextHelpers::NextCodePoint(search, next))) {
            pos = next;
            continue;
        }
        std::size_t end = start;
        while (end < search.size()) {
            // Decoding moves a copy, so `end` stays in front of the white space that ends the
            // word.
            std::size_t after = end;
            if (TextHelpers::IsWhiteSpace(TextHelpers::NextCodePoint(search, after))) {
                break;
            }
            end = after;
        }
        // The text is folded at the first word only and reused for the rest, so a blank search
        // costs no folding.
        if (!folded) {
            haystack = Fold(text);
            folded = true;
        }
        if (haystack.find(Fold(search.substr(start, end - start))) == std::string::npos) {
            return false;
        }
        pos = end;
    }
    return true;
}

// Negative when `one` goes first, which is when it is the later date or the only one present. The
// parameters run `other`, `one`; swapping them would put the oldest first and undated mods ahead
// of dated ones.
int ModBrowse::Latest(const std::optional<DateTimeOffset>& other, const std::optional<DateTimeOffset>& one) {
    if (other && one) {
        return *other < *one ? -1 : (*one < *other ? 1 : 0);
    }
    if (one) {
        return -1;
    }
    return other ? 1 : 0;
}

// Negative when `one` goes first. A mod with site data precedes one without, and two without tie.
// Otherwise the first value that differs decides, the larger one first and a present value before
// a missing one; values missing on both sides count as a tie and the next is tried.
int ModBrowse::Either(const SiteMeta* one, const SiteMeta* other, std::span<const Value> values) {
    if (one == nullptr || other == nullptr) {
        return one != nullptr ? -1 : (other != nullptr ? 1 : 0);
    }
    for (const Value value : values) {
        const std::optional<std::int64_t> a = value(*one);
        const std::optional<std::int64_t> b = value(*other);
        if (a && b) {
            if (*a != *b) {
                return *a > *b ? -1 : 1;
            }
        } else if (a || b) {
            return a ? -1 : 1;
        }
    }
    return 0;
}

// An order name that matches none of the four gives plain name order.
ModBrowse::ItemComparer ModBrowse::Comparer(std::string_view order) {
    if (order == Updated) {
        return [](const Item& one, const Item& other) {
            const int latest = Latest(UpdatedOf(other.meta), UpdatedOf(one.meta));
            return latest != 0 ? latest : ByName(one, other);
        };
    }
    if (order == Newest) {
        return [](const Item& one, const Item& other) {
            const int latest = Latest(CreatedOf(other.meta), CreatedOf(one.meta));
            return latest != 0 ? latest : ByName(one, other);
        };
    }
    if (order == Downloads) {
        return [](const Item& one, const Item& other) {
            const int either = Either(one.meta, other.meta, DownloadsValues);
            return either != 0 ? either : ByName(one, other);
        };
    }
    if (order == Rating) {
        return [](const Item& one, const Item& other) {
            const int either = Either(one.meta, other.meta, RatingValues);
            return either != 0 ? either : ByName(one, other);
        };
    }
    return ByName;
}

// The counts cover all non-null metas passed in; the picks do not narrow them, they only mark rows
// as picked and keep or add rows that would otherwise be absent. `options` may be null, and then
// categories and keywords are gathered from the metas.
BrowseFilters ModBrowse::Filters(std::span<const SiteMeta* const> metas, const SiteFilterOptions* options,
                                 const BrowsePicks& picks) {
    std::vector<const SiteMeta*> known;
    known.reserve(metas.size());
    for (const SiteMeta* meta : metas) {
        if (meta != nullptr) {
            known.push_back(meta);
        }
    }
    BrowseFilters filters;
    filters.categories = CategoryRows(known, options, picks);
    filters.keywords = KeywordRows(known, options, picks);
    filters.languages = LanguageRows(known, picks);
    filters.games = GameRows(known, picks);
    return filters;
}

}  // namespace qw

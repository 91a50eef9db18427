/*
 * Turns a request hash into one action outside the game and answers with a hash telling whether it
 * happened. A page request looks its id up among the offered mods, then elsewhere, chooses an
 * address and passes it to the shared opening step, which calls open_url_. Refusals and failed
 * starts are logged and returned as a normal reply. A restart request is checked first, and only
 * an accepted one reaches restart_.
 */
#include <system_error>

#include "mods/install/plan/GameRestart.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/install/topics/SystemBrowser.h"
#include "runtime/Log.h"

// The two topics that reach outside the game: "mods.page" opens a page in the system's browser and
// "mods.restart" starts the game program again.

namespace qw {

namespace {

RubyRef Opened(bool opened) {
    auto reply = RubyHash::Make(1);
    reply->Add("opened", RubyBool::Of(opened));
    return reply;
}

}  // namespace

RubyRef ModsTopics::Page(const RubyHash& request) {
    const std::string id = TextOf(request, "id").value_or("");
    const std::optional<std::string> link = TextOf(request, "link");
    // Held here, so the mods stay alive whatever a later look at the catalogue replaces.
    const RecordList<BrowsedMod> offered = Known().offered;
    const BrowsedMod* mod = nullptr;
    for (const BrowsedMod& candidate : *offered) {
        if (candidate.id == id) {
            mod = &candidate;
            break;
        }
    }
    // Looked up only when the offered mods lack the id, so at most one of mod and elsewhere is set
    // and the choices below cannot conflict.
    const std::optional<SiteMod> elsewhere = mod != nullptr ? std::nullopt : ElsewhereOf(id);

    // A request that names a link never falls back to the page: an unknown id or a kind the mod
    // lacks is refused. When two links share a kind, the first one is opened.
    if (link) {
        const SiteMeta* meta = mod != nullptr ? &mod->meta : elsewhere ? &elsewhere->meta : nullptr;
        if (meta != nullptr) {
            for (const SiteLink& candidate : *meta->links) {
                if (candidate.kind == *link) {
                    return Open(candidate.url);
                }
            }
        }
        return Refused(id, "it has no " + *link + " link");
    }

    std::optional<std::string> page;
    // An empty page counts as no page, so a mod that is found but has an empty page still goes on
    // to CollectionPage.
    if (mod != nullptr && !mod->page.empty()) {
        page = mod->page;
    } else if (elsewhere && !elsewhere->page.empty()) {
        page = elsewhere->page;
    } else {
        page = CollectionPage(id);
    }
    const std::optional<std::string> address = PageOf(page);
    if (!address) {
        // A page text that gives no address is named in the log; an absent or empty one is
        // reported as "it has none".
        return Refused(id, page && !page->empty() ? *page + " is not on the website" : "it has none");
    }
    return Open(*address);
}

// Both failure types end as an opened value of false; any other exception passes through to the
// caller.
RubyRef ModsTopics::Open(const std::string& url) {
    try {
        open_url_(url);
    } catch (const SystemBrowser::OpenFailure& failure) {
        Log::Write("could not open " + url + ": " + failure.what());
        return Opened(false);
    } catch (const std::system_error& failure) {
        Log::Write("could not open " + url + ": " + failure.what());
        return Opened(false);
    }
    Log::Write("opened " + url);
    return Opened(true);
}

RubyRef ModsTopics::Refused(const std::string& id, const std::string& why) {
    Log::Write("did not open the page of " + id + ": " + why);
    return Opened(false);
}

void ModsTopics::OpenInBrowser(const std::string& url) {
    SystemBrowser::Open(url);
}

RubyRef ModsTopics::Restart(const RubyHash& request) {
    const std::optional<std::string> name = TextOf(request, "action");
    const std::optional<std::string> value = TextOf(request, "value");
    std::optional<std::string> action;
    // Gives the reason for a refusal, or none, in which case action is what restart_ receives.
    const std::optional<std::string> refusal = GameRestart::ActionText(name, value, action);
    auto reply = RubyHash::Make(2);
    if (refusal) {
        Log::Write("did not restart the game: " + *refusal);
        reply->Add("started", RubyBool::Of(false));
        reply->Add("refused", RubyString::Utf8(*refusal));
        return reply;
    }
    reply->Add("started", RubyBool::Of(restart_(action)));
    // Stays nil even when restart_ returns false, so a caller must read "started" to learn the
    // outcome.
    reply->Add("refused", RubyNil::Value());
    return reply;
}

}  // namespace qw

// The hotkey table the scripts give the tree, and the codes the tree takes from the game each frame.
#include <algorithm>
#include <string>
#include <utility>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyHash.h"
#include "input/InputModel.h"
#include "ui/tree/ComponentTree.h"

namespace qw {

void ComponentTree::TakeHotkeys(const RubyRef& value) {
    if (value->IsNil()) {
        return;
    }
    const RubyHash& pairs = value->As<RubyHash>("a Hash");
    // The table is replaced only once every pair is read, so a bad pair leaves the old one.
    std::vector<std::pair<std::string, Hotkey>> table;
    table.reserve(pairs.Count());
    for (const auto& [key, entry] : pairs) {
        const RubyArray& item = entry->As<RubyArray>("an Array");
        Hotkey hotkey;
        hotkey.Code = item[0]->AsInt();
        std::string name = key->AsText();
        if (item.Count() > 1 && !item[1]->IsNil()) {
            hotkey.OffScene = item[1]->AsText();
        }
        input_->Watch(hotkey.Code);
        const auto same = [&name](const std::pair<std::string, Hotkey>& one) { return one.first == name; };
        if (const auto known = std::find_if(table.begin(), table.end(), same); known != table.end()) {
            known->second = std::move(hotkey);
        } else {
            table.emplace_back(std::move(name), std::move(hotkey));
        }
    }
    hotkeys_ = std::move(table);
}

}  // namespace qw

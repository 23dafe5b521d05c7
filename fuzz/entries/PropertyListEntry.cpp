#include "FuzzTargets.h"

#include "model/PropertyList.h"

#include <string>

namespace tarvik::fuzz {

namespace {

using model::PropertyList;

// Visits every value with the typed accessors the scanners use; the depth the tree reaches.
int visit(const PropertyList& list) {
    static_cast<void>(list.string());
    static_cast<void>(list.integer());
    static_cast<void>(list.boolean());
    static_cast<void>(list.date());
    int deepest = 0;
    if (const auto* array = list.array()) {
        for (const PropertyList& item : *array) {
            deepest = std::max(deepest, visit(item));
        }
    }
    if (const auto* dictionary = list.dictionary()) {
        for (const auto& [key, item] : *dictionary) {
            expect(list[key] == &item, "a dictionary finds each of its own keys");
            static_cast<void>(list.stringAt(key));
            deepest = std::max(deepest, visit(item));
        }
    }
    return deepest + 1;
}

} // namespace

void propertyList(std::string_view input) {
    const auto list = PropertyList::parse(std::string(input));
    if (list) {
        // The reader refuses nesting beyond 64 containers, so a walk like this one can't run
        // out of stack.
        expect(visit(*list) <= 66, "nesting stays within the reader's limit");
    }
}

} // namespace tarvik::fuzz

#include "model/PropertyList.h"

#include "platform/SafeFile.h"

#include <plist/plist.h>

#include <cstdlib>

namespace tarvik::model {

namespace {

// Deeper nesting than any real Info.plist: a guard against hostile files.
constexpr int kMaximumDepth = 64;

std::optional<PropertyList> convert(plist_t node, int depth);

std::optional<PropertyList> convertArray(plist_t node, int depth) {
    PropertyList::Array items;
    const uint32_t count = plist_array_get_size(node);
    items.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        auto item = convert(plist_array_get_item(node, index), depth + 1);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return PropertyList(std::move(items));
}

std::optional<PropertyList> convertDictionary(plist_t node, int depth) {
    PropertyList::Dictionary entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    if (iterator == nullptr) {
        return PropertyList(std::move(entries));
    }
    while (true) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        if (key == nullptr) {
            break;
        }
        std::string name(key);
        free(key);
        auto converted = convert(value, depth + 1);
        if (!converted) {
            free(iterator);
            return std::nullopt;
        }
        entries.emplace(std::move(name), std::move(*converted));
    }
    free(iterator);
    return PropertyList(std::move(entries));
}

std::optional<PropertyList> convert(plist_t node, int depth) {
    if (node == nullptr || depth > kMaximumDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyList(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PropertyList(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyList(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        std::string text = value != nullptr ? value : "";
        free(value);
        return PropertyList(std::move(text));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return PropertyList(PropertyList::Date{seconds + microseconds / 1e6});
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        PropertyList::Data data(bytes, bytes + length);
        free(bytes);
        return PropertyList(std::move(data));
    }
    case PLIST_ARRAY:
        return convertArray(node, depth);
    case PLIST_DICT:
        return convertDictionary(node, depth);
    default:
        return PropertyList();
    }
}

} // namespace

std::optional<PropertyList> PropertyList::parse(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (root == nullptr) {
        return std::nullopt;
    }
    auto result = convert(root, 0);
    plist_free(root);
    return result;
}

std::optional<PropertyList> PropertyList::read(const std::string& path) {
    const auto bytes = platform::readSmallFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

std::optional<std::string> PropertyList::string() const {
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        return *text;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyList::integer() const {
    if (const auto* number = std::get_if<std::int64_t>(&m_value)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<bool> PropertyList::boolean() const {
    if (const auto* flag = std::get_if<bool>(&m_value)) {
        return *flag;
    }
    return std::nullopt;
}

std::optional<PropertyList::Date> PropertyList::date() const {
    if (const auto* when = std::get_if<Date>(&m_value)) {
        return *when;
    }
    return std::nullopt;
}

const PropertyList* PropertyList::operator[](const std::string& key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) {
        return nullptr;
    }
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<std::string> PropertyList::stringAt(const std::string& key) const {
    const PropertyList* entry = (*this)[key];
    return entry != nullptr ? entry->string() : std::nullopt;
}

} // namespace tarvik::model

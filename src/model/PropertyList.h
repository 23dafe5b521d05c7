#pragma once
// Property lists (XML and binary) read into a small value tree.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::model {

class PropertyList {
public:
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    struct Date {
        double secondsSince2001 = 0; // the property-list epoch: 2001-01-01 00:00 UTC
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Data,
                               Array, Dictionary>;

    PropertyList() = default;
    explicit PropertyList(Value value) : m_value(std::move(value)) {}
    // A list or dictionary built in place: no value of the variant is moved on the way.
    explicit PropertyList(Array items) : m_value(std::in_place_type<Array>, std::move(items)) {}
    explicit PropertyList(Dictionary entries)
        : m_value(std::in_place_type<Dictionary>, std::move(entries)) {}

    // Parses an XML or binary property list; nothing when it is neither.
    static std::optional<PropertyList> parse(const std::string& bytes);
    // Reads the file with the bounded, link-refusing reader and parses it.
    static std::optional<PropertyList> read(const std::string& path);

    const Value& value() const { return m_value; }

    // Typed access: nothing when the value has another type (never a conversion).
    std::optional<std::string> string() const;
    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;
    std::optional<Date> date() const;
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }

    // The value under key of a dictionary; nullptr when this is no dictionary or key is missing.
    const PropertyList* operator[](const std::string& key) const;
    // Shorthand for (*this)[key]->string().
    std::optional<std::string> stringAt(const std::string& key) const;

private:
    Value m_value;
};

} // namespace tarvik::model

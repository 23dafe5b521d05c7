/*
 * Turns the bytes of an XML or binary property list into an owned PropertyList tree. parse tells
 * the formats apart with plist_is_binary and first runs a non-recursive nesting check,
 * xmlNestingWithin or binaryNestingWithin, so that over-deep input never reaches the library's
 * recursive reader. The library then builds its node tree, convert copies that tree into
 * PropertyList values with its own depth cap, and the library tree is freed. read feeds a file's
 * bytes to parse, and the accessors hand out a value only when the node holds that kind.
 */
#include "model/PropertyList.h"

#include "platform/SafeFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tarvik::model {

namespace {

// Deeper nesting than any real Info.plist: a guard against hostile files.
constexpr int kMaximumDepth = 64;
// Documents nested deeper than this never reach the parser, whose reading and freeing recurse
// once per level and would overflow the stack on a hostile file.
constexpr std::size_t kMaximumContainerNesting = kMaximumDepth + 1;

// A tag name ends at '>', '/' or whitespace, so "<dict/>" and "<array attr>" give "dict" and
// "array".
bool isNameCharacter(char c) {
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
}

// Whether the arrays and dictionaries of an XML property list nest at most limit deep. One pass
// over the tags, without recursion; comments, CDATA sections and declarations are skipped.
bool xmlNestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        // Comments end only at "-->" and CDATA only at "]]>", so a "<dict>" written inside them is
        // never counted; every other tag ends at its first '>'.
        std::string_view closer = ">";
        if (rest.starts_with("<!--")) {
            closer = "-->";
        } else if (rest.starts_with("<![CDATA[")) {
            closer = "]]>";
        }
        const std::size_t end = text.find(closer, at + 1);
        if (end == std::string_view::npos) {
            return true; // an unfinished tag ends the document
        }
        // Only element tags are counted: "<!" declarations and "<?" processing instructions are
        // skipped.
        if (closer == ">" && rest.size() > 1 && rest[1] != '!' && rest[1] != '?') {
            const bool isClosing = rest[1] == '/';
            std::size_t nameEnd = isClosing ? 2 : 1;
            while (nameEnd < rest.size() && isNameCharacter(rest[nameEnd])) {
                ++nameEnd;
            }
            const std::string_view name =
                rest.substr(isClosing ? 2 : 1, nameEnd - (isClosing ? 2 : 1));
            if (name == "array" || name == "dict") {
                if (isClosing) {
                    // An unmatched closing tag leaves the unsigned depth at zero instead of
                    // wrapping it.
                    depth -= depth > 0 ? 1 : 0;
                } else if (text[end - 1] != '/' && ++depth > limit) {
                    return false;
                }
            }
        }
        // The scan resumes after the whole closer, so the inside of a comment or CDATA section is
        // never searched for '<'.
        at = end + closer.size();
    }
    return true;
}

// The bytes are folded in most-significant first, so 0x01 0x02 with length 2 gives 258. A length
// of at most 8 keeps the value within 64 bits.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < length; ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    }
    return value;
}

// The object table of a binary property list, read only as far as the nesting check needs.
class BinaryObjects {
public:
    // The 32-byte trailer holds the offset size at byte 6 and the reference size at byte 7,
    // followed by three 8-byte fields: the object count, the top object's index and where the
    // offset table starts.
    explicit BinaryObjects(std::string_view bytes) : m_bytes(bytes) {
        constexpr std::size_t kHeader = 8;
        constexpr std::size_t kTrailer = 32;
        if (bytes.size() < kHeader + kTrailer) {
            return;
        }
        const std::size_t trailer = bytes.size() - kTrailer;
        m_offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
        m_referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
        m_count = bigEndian(bytes, trailer + 8, 8);
        m_top = bigEndian(bytes, trailer + 16, 8);
        m_table = bigEndian(bytes, trailer + 24, 8);
        // These bounds place all count offset entries between the header and the trailer, so
        // references() can read the entry of any object below count without further checks.
        m_isValid = m_offsetSize >= 1 && m_offsetSize <= 8 && m_referenceSize >= 1 &&
                    m_referenceSize <= 8 && m_top < m_count && m_table >= kHeader &&
                    m_table <= trailer && m_count <= (trailer - m_table) / m_offsetSize;
    }

    bool isValid() const { return m_isValid; }
    std::uint64_t count() const { return m_count; }
    std::uint64_t top() const { return m_top; }

    // The objects that object refers to (the keys and values of a dictionary, the members of
    // an array or set); false when the table is malformed there.
    bool references(std::uint64_t object, std::vector<std::uint64_t>& out) const {
        out.clear();
        const std::uint64_t offset =
            bigEndian(m_bytes, m_table + object * m_offsetSize, m_offsetSize);
        // An object must lie after the 8-byte header and before the offset table.
        if (offset < 8 || offset >= m_table) {
            return false;
        }
        const auto marker = static_cast<unsigned char>(m_bytes[offset]);
        // The high nibble of the marker is the object type. Any type other than array, set or
        // dictionary refers to nothing, so the result is true with out left empty.
        const unsigned type = marker >> 4;
        const bool isDictionary = type == 0xD;
        if (type != 0xA && type != 0xB && type != 0xC && !isDictionary) {
            return true;
        }
        std::uint64_t members = 0;
        std::uint64_t at = 0;
        if (!countAt(offset, members, at)) {
            return false;
        }
        // room is how many references fit before the offset table, and a dictionary needs two per
        // member. With 10 slots, a dictionary of 6 members needs 12 and is refused.
        const std::uint64_t room = (m_table - at) / m_referenceSize;
        if (members > room || (isDictionary && members > room / 2)) {
            return false;
        }
        const std::uint64_t total = isDictionary ? members * 2 : members;
        out.reserve(total);
        for (std::uint64_t index = 0; index < total; ++index) {
            const std::uint64_t reference = bigEndian(
                m_bytes, static_cast<std::size_t>(at + index * m_referenceSize), m_referenceSize);
            if (reference >= m_count) {
                return false;
            }
            // The reader stops the process on a key that holds NUL.
            if (isDictionary && index < members && !isTextWithoutNul(reference)) {
                return false;
            }
            out.push_back(reference);
        }
        return true;
    }

private:
    // The element count in the marker at offset (or in the integer after it) and where the
    // elements start; false when that can't be read.
    bool countAt(std::uint64_t offset, std::uint64_t& count, std::uint64_t& at) const {
        // The low nibble holds the count. When it is 0xF, an integer object follows instead: high
        // nibble 1, low nibble n, then 2^n bytes. For example, 0x11 means a 2-byte count.
        count = static_cast<unsigned char>(m_bytes[offset]) & 0x0F;
        at = offset + 1;
        if (count != 0x0F) {
            return true;
        }
        if (at >= m_table || (static_cast<unsigned char>(m_bytes[at]) >> 4) != 0x1) {
            return false;
        }
        // Lengths above 8 bytes are refused because bigEndian can hold at most 8.
        const std::uint64_t length = std::uint64_t{1} << (m_bytes[at] & 0x0F);
        if (length > 8 || at + 1 + length > m_table) {
            return false;
        }
        count = bigEndian(m_bytes, static_cast<std::size_t>(at + 1), length);
        at += 1 + length;
        return true;
    }

    // Whether object is an ASCII or UTF-16 string without a NUL character.
    bool isTextWithoutNul(std::uint64_t object) const {
        const std::uint64_t offset =
            bigEndian(m_bytes, m_table + object * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_table) {
            return false;
        }
        const unsigned type = static_cast<unsigned char>(m_bytes[offset]) >> 4;
        std::uint64_t length = 0;
        std::uint64_t at = 0;
        if ((type != 0x5 && type != 0x6) || !countAt(offset, length, at)) {
            return false;
        }
        // Type 5 strings take one byte per character and type 6 strings take two. A UTF-16 NUL is
        // two zero bytes at an even position.
        const std::uint64_t unit = type == 0x5 ? 1 : 2;
        // Dividing the room by the unit, rather than multiplying the length, keeps a huge length
        // from overflowing.
        if (length > (m_table - at) / unit) {
            return false;
        }
        const std::string_view text = m_bytes.substr(at, length * unit);
        for (std::size_t index = 0; index < text.size(); index += unit) {
            if (text[index] == '\0' && (unit == 1 || text[index + 1] == '\0')) {
                return false;
            }
        }
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_offsetSize = 0;
    std::size_t m_referenceSize = 0;
    std::uint64_t m_count = 0;
    std::uint64_t m_top = 0;
    std::uint64_t m_table = 0;
    bool m_isValid = false;
};

// Whether no chain of objects in a binary property list is longer than limit, following the
// references from the top object with a stack of its own. An object shared by several
// containers is looked at once; a table that refers back to an object being looked at (a
// cycle) or that can't be read is refused.
bool binaryNestingWithin(std::string_view bytes, std::size_t limit) {
    const BinaryObjects objects(bytes);
    if (!objects.isValid()) {
        return false;
    }
    // An open object is on the current path, so meeting it again means a cycle. A done object has
    // its height recorded and is not walked twice.
    enum class State : unsigned char { unseen, open, done };
    const auto count = static_cast<std::size_t>(objects.count());
    std::vector<State> states(count, State::unseen);
    std::vector<std::size_t> heights(count, 0); // levels below the object, once it is done
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> references;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // The references are read before the object is marked open. The result is false on a malformed
    // table or when the path grows past limit, so the top object counts as level 1.
    const auto open = [&](std::uint64_t object) {
        Frame frame{object, {}, 0};
        if (!objects.references(object, frame.references)) {
            return false;
        }
        states[object] = State::open;
        stack.push_back(std::move(frame));
        return stack.size() <= limit;
    };
    if (!open(objects.top())) {
        return false;
    }
    // The walk is depth-first with an explicit stack. A frame whose references are used up is
    // done, and its parent's height becomes at least its height plus one.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.references.size()) {
            states[frame.object] = State::done;
            const std::size_t height = heights[frame.object];
            stack.pop_back();
            if (!stack.empty()) {
                std::size_t& parent = heights[stack.back().object];
                parent = std::max(parent, height + 1);
            }
            continue;
        }
        const std::uint64_t child = frame.references[frame.next++];
        switch (states[child]) {
        case State::open:
            return false;
        case State::done:
            // A shared, finished object still lengthens this path: the levels on the stack, plus
            // itself, plus its height. With limit 65, a stack of 60 and a child of height 5 give
            // 66, which is refused.
            if (stack.size() + 1 + heights[child] > limit) {
                return false;
            }
            heights[frame.object] = std::max(heights[frame.object], heights[child] + 1);
            break;
        case State::unseen:
            if (!open(child)) {
                return false;
            }
            break;
        }
    }
    return true;
}

std::optional<PropertyList> convert(plist_t node, int depth);

// A single failing item fails the whole array, so no partial array is ever returned.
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
    return std::optional<PropertyList>(std::in_place, std::move(items));
}

std::optional<PropertyList> convertDictionary(plist_t node, int depth) {
    PropertyList::Dictionary entries;
    // A dictionary the library gives no iterator for is treated as empty.
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    if (iterator == nullptr) {
        return std::optional<PropertyList>(std::in_place, std::move(entries));
    }
    while (true) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        if (key == nullptr) {
            break;
        }
        // The key arrives as an allocated copy, so it is copied into name and freed before
        // anything can return early.
        std::string name(key);
        free(key);
        auto converted = convert(value, depth + 1);
        if (!converted) {
            free(iterator);
            return std::nullopt;
        }
        // emplace keeps the first of any duplicate keys.
        entries.emplace(std::move(name), std::move(*converted));
    }
    free(iterator);
    return std::optional<PropertyList>(std::in_place, std::move(entries));
}

std::optional<PropertyList> convert(plist_t node, int depth) {
    // The root has depth 0 and each container level adds one. A node deeper than 64 yields
    // nullopt, which fails every enclosing container and so the whole parse.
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
        // By pointer and length: the copying getter stops the process on a string that holds
        // NUL, which a binary list may.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        return PropertyList(value != nullptr ? std::string(value, length) : std::string());
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Seconds and microseconds are joined into one double, so 10 seconds and 500000
        // microseconds give 10.5.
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
        // Any other node type becomes a default-constructed PropertyList instead of failing the
        // parse.
        return PropertyList();
    }
}

} // namespace

std::optional<PropertyList> PropertyList::parse(const std::string& bytes) {
    // Lengths are refused above UINT32_MAX because the library takes 32-bit sizes.
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        // The nesting check runs before the library sees the bytes, since its reader recurses once
        // per level.
        if (!binaryNestingWithin(bytes, kMaximumContainerNesting)) {
            return std::nullopt;
        }
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        if (!xmlNestingWithin(bytes, kMaximumContainerNesting)) {
            return std::nullopt;
        }
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    // A null root means the library could not parse the bytes.
    if (root == nullptr) {
        return std::nullopt;
    }
    auto result = convert(root, 0);
    // convert copied every value, so the library tree can be freed and the result still owns all
    // its data.
    plist_free(root);
    return result;
}

std::optional<PropertyList> PropertyList::read(const std::string& path) {
    // A file that can't be read gives nullopt, just like one whose bytes don't parse.
    const auto bytes = platform::readSmallFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

// Each accessor gives a value only when the node holds exactly that kind, with no conversion:
// integer() on a real or a bool gives nullopt.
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

// The result is null when dictionary() gives nothing or the key is missing. The pointer refers to
// an entry of this node, so it stays valid only while this PropertyList lives unchanged.
const PropertyList* PropertyList::operator[](const std::string& key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) {
        return nullptr;
    }
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

// nullopt when the key is missing or its value is not a string.
std::optional<std::string> PropertyList::stringAt(const std::string& key) const {
    const PropertyList* entry = (*this)[key];
    return entry != nullptr ? entry->string() : std::nullopt;
}

} // namespace tarvik::model

/*
 * Holds one value of a kind chosen at run time: a number, a boolean, a string, a vector or a map
 * of further values. _type says which member of _field is valid; strings and containers live on
 * the heap and belong to the value, scalars sit in the payload itself. Constructors start from the
 * empty kind and go through assignment, which switches kind by reset, while clear frees the
 * holder. The as... readers convert between scalars and strings without changing the value, but a
 * container read as the wrong kind yields an empty one and a log line.
 */
#include "core/base/Value.h"

#include "core/base/Log.h"
#include "core/math/Utils.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace qf {

namespace {

// Truncates toward zero and saturates at the target's limits; NaN gives 0.
template <typename Integer, typename Floating>
Integer truncateSaturated(Floating number)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(number)) {
        return 0;
    }
    // For an unsigned target the minimum is 0, so negative numbers end here as 0.
    if (number <= static_cast<Floating>(std::numeric_limits<Integer>::min())) {
        return std::numeric_limits<Integer>::min();
    }
    // max() + 1 is a power of two, exact in every floating type.
    const Floating aboveMax = static_cast<Floating>(std::numeric_limits<Integer>::max() / 2 + 1) * 2;
    // For int the bound is 2^30 * 2 = 2^31. Comparing with max() itself would not be exact in
    // float, where 2147483647 rounds up to 2147483648; the largest float that gets past this test
    // is 2147483520.
    if (number >= aboveMax) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(number);
}

// atoi with the 32-bit int's range: out-of-range texts saturate instead of wrapping.
int parseInt(const std::string& text)
{
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and "abc"
    // gives 0. strtoll saturates at its own limits, which the checks below then narrow to int.
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (number > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (number < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

// strtoul in base 10 over a 32-bit unsigned long: a leading '-' negates modulo 2^32, and a
// magnitude beyond 32 bits gives the maximum.
unsigned int parseUnsigned(const std::string& text)
{
    const char* cursor = text.c_str();
    while (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')) {
        ++cursor;
    }
    bool negative = false;
    if (*cursor == '+' || *cursor == '-') {
        negative = *cursor == '-';
        ++cursor;
    }
    // strtoull would accept spaces and a sign of its own, so a text such as "+-5" has to be turned
    // away here and gives 0.
    if (*cursor < '0' || *cursor > '9') {
        return 0;
    }
    // strtoull leaves errno alone on success, and an ERANGE left by an earlier call would turn a
    // small number into the maximum.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(cursor, nullptr, 10);
    if (errno == ERANGE || magnitude > std::numeric_limits<uint32_t>::max()) {
        return std::numeric_limits<uint32_t>::max();
    }
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" becomes 0 - 1 = 4294967295, whereas "-4294967296" has already saturated above, sign or
    // no sign.
    return negative ? 0u - value : value;
}

// The classic locale keeps the decimal point a dot and leaves out digit grouping, whatever the
// global locale is. A negative fixedPrecision keeps the stream's default format, as the integer
// kinds need.
template <typename Number>
std::string formatNumber(Number number, int fixedPrecision)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    if (fixedPrecision >= 0) {
        stream << std::fixed << std::setprecision(fixedPrecision);
    }
    stream << number;
    return stream.str();
}

// These count digits after the point, not significant digits: 1.5f is written as "1.5000000".
constexpr int kFloatPrecision = 7;
constexpr int kDoublePrecision = 16;

} // namespace

const Value Value::Null;

// The other constructors delegate here first, so their assignment finds a valid empty kind, and
// the destructor runs should that assignment throw.
Value::Value()
    : _type(Type::NONE)
{
    _field.bits = 0;
}

Value::Value(unsigned char v)
    : Value()
{
    *this = v;
}

Value::Value(int v)
    : Value()
{
    *this = v;
}

Value::Value(unsigned int v)
    : Value()
{
    *this = v;
}

Value::Value(float v)
    : Value()
{
    *this = v;
}

Value::Value(double v)
    : Value()
{
    *this = v;
}

Value::Value(bool v)
    : Value()
{
    *this = v;
}

Value::Value(const char* v)
    : Value()
{
    *this = v;
}

Value::Value(const std::string& v)
    : Value()
{
    *this = v;
}

Value::Value(const ValueVector& v)
    : Value()
{
    *this = v;
}

Value::Value(ValueVector&& v)
    : Value()
{
    *this = std::move(v);
}

Value::Value(const ValueMap& v)
    : Value()
{
    *this = v;
}

Value::Value(ValueMap&& v)
    : Value()
{
    *this = std::move(v);
}

Value::Value(const ValueMapIntKey& v)
    : Value()
{
    *this = v;
}

Value::Value(ValueMapIntKey&& v)
    : Value()
{
    *this = std::move(v);
}

Value::Value(const Value& other)
    : Value()
{
    *this = other;
}

Value::Value(Value&& other) noexcept
    : Value()
{
    *this = std::move(other);
}

Value::~Value()
{
    clear();
}

// Every assignment reads its source completely before the target changes: the source may lie
// inside the target's own holder (v = v.asValueMap()["a"]), which the target's reset frees, or the
// target inside the source (an element given a copy of its container).
Value& Value::operator=(const Value& other)
{
    if (this == &other) {
        return *this;
    }
    // A string goes to the string overload, which copies it before any change of kind; containers
    // are copied into a temporary first.
    switch (other._type) {
    case Type::STRING:
        return *this = *other._field.strVal;
    case Type::VECTOR:
        return takeVector(ValueVector(*other._field.vectorVal));
    case Type::MAP:
        return takeMap(ValueMap(*other._field.mapVal));
    case Type::INT_KEY_MAP:
        return takeIntKeyMap(ValueMapIntKey(*other._field.intKeyMapVal));
    default: {
        // In v = v.asValueMap()["a"] with 5 under "a", the 5 is saved here, reset then deletes the
        // map together with other, and the saved 5 is stored.
        const Payload payload = other._field;
        reset(other._type);
        _field = payload;
        return *this;
    }
    }
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // other is emptied before clear runs, because clear may destroy it as an element of this
    // value's container; its destructor then finds no holder to delete.
    const Payload payload = other._field;
    const Type type = other._type;
    other._field.bits = 0;
    other._type = Type::NONE;
    clear();
    _field = payload;
    _type = type;
    return *this;
}

// The take... methods need an argument that does not lie inside this value, since reset may free
// the holder; their callers pass a local or a temporary. If the kind already matches, the holder
// is kept and only its content is replaced.
Value& Value::takeString(std::string&& text)
{
    reset(Type::STRING);
    *_field.strVal = std::move(text);
    return *this;
}

Value& Value::takeVector(ValueVector&& vector)
{
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(vector);
    return *this;
}

Value& Value::takeMap(ValueMap&& map)
{
    // Read before the move and set on the holder after it, so that the holder ends up with the
    // source's load factor whatever the move does with it.
    const float maxLoadFactor = map.max_load_factor();
    reset(Type::MAP);
    *_field.mapVal = std::move(map);
    _field.mapVal->max_load_factor(maxLoadFactor);
    return *this;
}

Value& Value::takeIntKeyMap(ValueMapIntKey&& map)
{
    const float maxLoadFactor = map.max_load_factor();
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(map);
    _field.intKeyMapVal->max_load_factor(maxLoadFactor);
    return *this;
}

Value& Value::operator=(unsigned char v)
{
    reset(Type::BYTE);
    _field.byteVal = v;
    return *this;
}

Value& Value::operator=(int v)
{
    reset(Type::INTEGER);
    _field.intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v)
{
    reset(Type::UNSIGNED);
    _field.unsignedVal = v;
    return *this;
}

Value& Value::operator=(float v)
{
    reset(Type::FLOAT);
    _field.floatVal = v;
    return *this;
}

Value& Value::operator=(double v)
{
    reset(Type::DOUBLE);
    _field.doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v)
{
    reset(Type::BOOLEAN);
    _field.boolVal = v;
    return *this;
}

// A null pointer stores an empty string, so the kind becomes STRING, not NONE.
Value& Value::operator=(const char* v)
{
    if (_type == Type::STRING) {
        // A string holder holds no values, so v can only lie in the string itself.
        _field.strVal->assign(v ? v : "");
        return *this;
    }
    // Here v may point into a string held somewhere inside this value's container, so it is copied
    // before takeString frees that container.
    return takeString(std::string(v ? v : ""));
}

Value& Value::operator=(const std::string& v)
{
    if (_type == Type::STRING) {
        *_field.strVal = v;
        return *this;
    }
    return takeString(std::string(v));
}

Value& Value::operator=(const ValueVector& v)
{
    return takeVector(ValueVector(v));
}

Value& Value::operator=(ValueVector&& v)
{
    ValueVector taken(std::move(v));
    // A moved-from container has unspecified content, so it is emptied for the caller. This must
    // come before takeVector, whose reset may free v when it lies inside this value.
    v.clear();
    return takeVector(std::move(taken));
}

Value& Value::operator=(const ValueMap& v)
{
    return takeMap(ValueMap(v));
}

Value& Value::operator=(ValueMap&& v)
{
    ValueMap taken(std::move(v));
    v.clear();
    return takeMap(std::move(taken));
}

Value& Value::operator=(const ValueMapIntKey& v)
{
    return takeIntKeyMap(ValueMapIntKey(v));
}

Value& Value::operator=(ValueMapIntKey&& v)
{
    ValueMapIntKey taken(std::move(v));
    v.clear();
    return takeIntKeyMap(std::move(taken));
}

// Integers keep their low 8 bits: 300 gives 44 and -1 gives 255. Floating numbers saturate as
// unsigned first, so 300.7 also gives 44 but -1.5 gives 0. A string is parsed as a number, so "A"
// gives 0 even though asString writes byte 65 as "A".
unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED:
        return static_cast<unsigned char>(_field.unsignedVal);
    case Type::FLOAT:
        return static_cast<unsigned char>(truncateSaturated<unsigned int>(_field.floatVal));
    case Type::DOUBLE:
        return static_cast<unsigned char>(truncateSaturated<unsigned int>(_field.doubleVal));
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return static_cast<unsigned char>(parseInt(*_field.strVal));
    default:
        return 0;
    }
}

// An unsigned value above the int range wraps, 4294967295 to -1, while floating numbers and
// strings saturate: 3e9 gives 2147483647.
int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::UNSIGNED:
        return static_cast<int>(_field.unsignedVal);
    case Type::FLOAT:
        return truncateSaturated<int>(_field.floatVal);
    case Type::DOUBLE:
        return truncateSaturated<int>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return parseInt(*_field.strVal);
    default:
        return 0;
    }
}

// A negative int wraps and a negative floating number becomes 0: -1 gives 4294967295, -1.0 gives
// 0. The string "-1" follows the int.
unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED:
        return _field.unsignedVal;
    case Type::FLOAT:
        return truncateSaturated<unsigned int>(_field.floatVal);
    case Type::DOUBLE:
        return truncateSaturated<unsigned int>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1u : 0u;
    case Type::STRING:
        return parseUnsigned(*_field.strVal);
    default:
        return 0;
    }
}

// Integers pass through double and are rounded to float precision on the way out: 16777217 gives
// 16777216.
float Value::asFloat() const
{
    switch (_type) {
    case Type::FLOAT:
        return _field.floatVal;
    case Type::STRING:
        return static_cast<float>(utils::atof(_field.strVal->c_str()));
    default:
        return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::UNSIGNED:
        return _field.unsignedVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return utils::atof(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::UNSIGNED:
        return _field.unsignedVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // Just these two exact spellings are false; "False", "no" and "0.0" are true.
        return *_field.strVal != "0" && *_field.strVal != "false";
    default:
        return false;
    }
}

// A byte becomes a single character, not its digits, so byte 0 gives a string of length 1.
// Containers and the empty kind give an empty string; getDescription writes containers out.
std::string Value::asString() const
{
    switch (_type) {
    case Type::BYTE:
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        return formatNumber(_field.intVal, -1);
    case Type::UNSIGNED:
        return formatNumber(_field.unsignedVal, -1);
    case Type::FLOAT:
        return formatNumber(_field.floatVal, kFloatPrecision);
    case Type::DOUBLE:
        return formatNumber(_field.doubleVal, kDoublePrecision);
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return std::string();
    }
}

// Reading does not turn the value into a vector: elements added to the result for another kind are
// lost, so a container has to be assigned first.
ValueVector& Value::asValueVector()
{
    return _type == Type::VECTOR ? *_field.vectorVal : standInContainer<ValueVector>("asValueVector");
}

const ValueVector& Value::asValueVector() const
{
    return _type == Type::VECTOR ? *_field.vectorVal : emptyContainer<ValueVector>("asValueVector");
}

ValueMap& Value::asValueMap()
{
    return _type == Type::MAP ? *_field.mapVal : standInContainer<ValueMap>("asValueMap");
}

const ValueMap& Value::asValueMap() const
{
    return _type == Type::MAP ? *_field.mapVal : emptyContainer<ValueMap>("asValueMap");
}

ValueMapIntKey& Value::asIntKeyMap()
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : standInContainer<ValueMapIntKey>("asIntKeyMap");
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : emptyContainer<ValueMapIntKey>("asIntKeyMap");
}

// One constant instance per container type serves all callers and threads, so the returned
// reference stays valid after this value is gone.
template <typename Container>
const Container& Value::emptyContainer(const char* reader) const
{
    static const Container empty;
    log("Value: %s on a value of kind %d gives an empty container", reader, static_cast<int>(_type));
    return empty;
}

// Two mismatched reads of the same container type on one thread return the same object, and the
// second empties what the first caller may still be using.
template <typename Container>
Container& Value::standInContainer(const char* reader)
{
    // Per thread, and emptied on every hand-out: what a caller writes into it is dropped.
    thread_local Container standIn;
    log("Value: %s on a value of kind %d gives an empty container", reader, static_cast<int>(_type));
    standIn.clear();
    return standIn;
}

std::string Value::getDescription() const
{
    std::string out = "\n";
    describe(out, 0);
    return out;
}

// Recurses with one more tab per level. The map {"a": [1]} is written as "{", then "a: " indented
// by one tab, then "[" on a line of its own at one tab, "0: 1" at two, "]" at one and "}" at none.
void Value::describe(std::string& out, int depth) const
{
    const auto openContainer = [&](char bracket) {
        // A nested container follows its key on the same line, so its bracket needs a line break
        // first; the outermost one already has the break from getDescription.
        if (depth > 0) {
            out += '\n';
        }
        out.append(static_cast<size_t>(depth), '\t');
        out += bracket;
        out += '\n';
    };
    const auto entry = [&](const std::string& key, const Value& value) {
        out.append(static_cast<size_t>(depth) + 1, '\t');
        out += key;
        out += ": ";
        value.describe(out, depth + 1);
    };
    const auto closeContainer = [&](char bracket) {
        out.append(static_cast<size_t>(depth), '\t');
        out += bracket;
        out += '\n';
    };

    switch (_type) {
    case Type::VECTOR: {
        openContainer('[');
        size_t index = 0;
        for (const Value& element : *_field.vectorVal) {
            entry(std::to_string(index++), element);
        }
        closeContainer(']');
        break;
    }
    case Type::MAP:
        openContainer('{');
        for (const auto& [key, value] : *_field.mapVal) {
            entry(key, value);
        }
        closeContainer('}');
        break;
    case Type::INT_KEY_MAP:
        openContainer('{');
        for (const auto& [key, value] : *_field.intKeyMapVal) {
            entry(std::to_string(key), value);
        }
        closeContainer('}');
        break;
    // Scalars and strings end the line their key began; the empty kind leaves nothing after the
    // key.
    default:
        out += asString();
        out += '\n';
        break;
    }
}

// Deleting a container runs this for every value inside it. The kind and payload are zeroed
// afterwards, so a second call frees nothing.
void Value::clear()
{
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    _field.bits = 0;
    _type = Type::NONE;
}

void Value::reset(Type type)
{
    // With the same kind the old content stays, so every caller overwrites the payload or the
    // holder's content next.
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
    case Type::STRING:
        _field.strVal = new std::string();
        break;
    case Type::VECTOR:
        _field.vectorVal = new ValueVector();
        break;
    case Type::MAP:
        _field.mapVal = new ValueMap();
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = new ValueMapIntKey();
        break;
    default:
        break;
    }
    // Set last: if an allocation above throws, the value is left as the valid empty kind that
    // clear produced.
    _type = type;
}

} // namespace qf

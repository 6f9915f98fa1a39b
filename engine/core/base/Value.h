#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// A tagged value: a scalar, a string or a container of further values. A value of a string or
// container kind owns its holder; copies are deep. Not thread-safe: one thread at a time.
class Value {
public:
    enum class Type : int {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        UNSIGNED = 3,
        FLOAT = 4,
        DOUBLE = 5,
        BOOLEAN = 6,
        STRING = 7,
        VECTOR = 8,
        MAP = 9,
        INT_KEY_MAP = 10,
    };

    // A process-wide value of kind NONE, returned where no value exists.
    static const Value Null;

    Value();
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(unsigned int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    explicit Value(const char* v); // null gives the empty string
    explicit Value(const std::string& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v); // moves the entries; the source map is left empty
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v); // without it a literal would pick the bool overload
    Value& operator=(const std::string& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Conversions between kinds; none of them changes the value.
    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The held container. On a value of another kind they log and give an empty container
    // instead: a shared one (const forms), or a per-thread stand-in whose contents are dropped.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    // A readable, indented dump of the value, starting with a newline.
    std::string getDescription() const;

    // Releases any holder and makes the value NONE.
    void clear();
    // Changes the kind (clearing first) unless it already is the given one; string and container
    // kinds get a new empty holder.
    void reset(Type type);

private:
    union Payload {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
        unsigned long long bits;
    };

    void describe(std::string& out, int depth) const;

    // Give this value contents that no longer alias it, keeping a holder of the same kind.
    Value& takeString(std::string&& text);
    Value& takeVector(ValueVector&& vector);
    Value& takeMap(ValueMap&& map);
    Value& takeIntKeyMap(ValueMapIntKey&& map);

    template <typename Container>
    const Container& emptyContainer(const char* reader) const;
    template <typename Container>
    Container& standInContainer(const char* reader);

    Payload _field;
    Type _type;
};

} // namespace qf

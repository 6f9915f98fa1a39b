/*
 * Checks how native code creates, reads and classifies script typed arrays and ArrayBuffers
 * through se::Object. Creation copies the caller's bytes in, while the data getters hand out a
 * pointer into the script's own memory, so a native write shows up in script. Tests pass objects
 * to script by storing them as the global property "made" and evaluating expressions on it, and go
 * the other way by taking the object out of an evaluated value. Kind and element type queries are
 * asked twice, because the first answer is cached on the object.
 */
#include "script/ScriptEngineFixture.h"

#include <cstring>
#include <string>

namespace qf::test {
namespace {

using ScriptTypedArray = ScriptEngineTest;
using Type = se::Object::TypedArrayType;

// A refused type gives a null object and a logged message rather than an array of some default
// type. The creating calls run inside captureOutput so that the messages can be searched
// afterwards.
TEST_F(ScriptTypedArray, InvalidTypesAreRefusedWithTheirMessages)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const std::string output = captureOutput([&] {
        EXPECT_EQ(se::Object::createTypedArray(Type::NONE, bytes, sizeof(bytes)), nullptr);
        EXPECT_EQ(se::Object::createTypedArray(Type::UINT8_CLAMPED, bytes, sizeof(bytes)), nullptr);
    });
    EXPECT_NE(output.find("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"), std::string::npos);
    EXPECT_NE(output.find("Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!"),
              std::string::npos);
}

// For each element type, the bytes of an array built by script are fed to createTypedArray, and
// the result is compared twice: byte for byte in native code, and by constructor name and joined
// elements in script. The second comparison catches a wrong element type, which equal bytes alone
// would not show.
TEST_F(ScriptTypedArray, CreatedArraysCopyTheBytesIntoTheRightType)
{
    struct Case {
        Type type;
        std::string constructorName;
        std::string elements;
    };
    const Case cases[] = {
        {Type::INT8, "Int8Array", "-1, 2"},          {Type::INT16, "Int16Array", "-300, 7"},
        {Type::INT32, "Int32Array", "-70000, 9"},    {Type::UINT8, "Uint8Array", "255, 1"},
        {Type::UINT16, "Uint16Array", "65535, 2"},   {Type::UINT32, "Uint32Array", "4000000000, 3"},
        {Type::FLOAT32, "Float32Array", "0.5, -2"},  {Type::FLOAT64, "Float64Array", "0.1, 1e300"},
    };
    for (const Case& c : cases) {
        // The script's own array of that type gives the reference bytes.
        const std::string scriptArray = "new " + c.constructorName + "([" + c.elements + "])";
        // A Uint8Array over the same buffer exposes the raw bytes of the elements. Because script
        // produced them, they already have the byte order of the machine, and the table needs no
        // byte patterns: "-300, 7" as Int16Array simply yields four bytes.
        se::Value reference = evalValue("new Uint8Array(" + scriptArray + ".buffer)");
        uint8_t* referenceBytes = nullptr;
        size_t referenceLength = 0;
        ASSERT_TRUE(reference.toObject()->getTypedArrayData(&referenceBytes, &referenceLength)) << c.constructorName;
        // The bytes are copied into native storage, so the array under test is made from memory
        // that belongs to no script buffer.
        const std::string source(reinterpret_cast<char*>(referenceBytes), referenceLength);

        se::HandleObject array(se::Object::createTypedArray(c.type, source.data(), source.size()));
        ASSERT_FALSE(array.isEmpty()) << c.constructorName;
        EXPECT_TRUE(array->isTypedArray());
        EXPECT_FALSE(array->isArrayBuffer());
        uint8_t* bytes = nullptr;
        size_t length = 0;
        ASSERT_TRUE(array->getTypedArrayData(&bytes, &length));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), source) << c.constructorName;
        // Equal contents at a different address show that the array has its own copy and does not
        // point into source.
        EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(source.data()));

        global()->setProperty("made", se::Value(array.get()));
        // Both sides are joined by script, so number formatting cannot differ between them; the
        // INT16 case compares "Int16Array:-300,7" with the same text.
        EXPECT_EQ(evalValue("made.constructor.name + ':' + made.join()").toString(),
                  c.constructorName + ":" + evalValue(scriptArray + ".join()").toString());
    }
}

// The length is given in bytes, not elements. Three bytes at two per element make 3 / 2 = 1
// element, and the trailing 9 is dropped instead of failing the call or being read past its end.
// The value 1 from the bytes 1, 0 assumes a little-endian machine.
TEST_F(ScriptTypedArray, ElementCountIgnoresAPartialTrailingElement)
{
    const uint8_t bytes[3] = {1, 0, 9};
    se::HandleObject array(se::Object::createTypedArray(Type::INT16, bytes, sizeof(bytes)));
    ASSERT_FALSE(array.isEmpty());
    global()->setProperty("made", se::Value(array.get()));
    EXPECT_EQ(evalValue("made.length").toNumber(), 1.0);
    EXPECT_EQ(evalValue("made[0]").toNumber(), 1.0);
}

TEST_F(ScriptTypedArray, DataOfAViewStartsAtItsOffsetAndIsShared)
{
    // Declared with var, buffer becomes a global that the later evaluation can still reach. The
    // view covers buffer indexes 2 to 4, so its data must start at the value 2 and not at the
    // start of the buffer.
    se::Value view = evalValue("var buffer = new ArrayBuffer(8); new Uint8Array(buffer).set([0,1,2,3,4,5,6,7]);"
                               "var view = new Uint8Array(buffer, 2, 3); view");
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(view.toObject()->getTypedArrayData(&bytes, &length));
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 4);
    // Index 1 of the view is index 2 + 1 = 3 of the buffer, which is where script must find the
    // 99.
    bytes[1] = 99;
    EXPECT_EQ(evalValue("new Uint8Array(buffer)[3]").toNumber(), 99.0);
}

TEST_F(ScriptTypedArray, ArrayBufferCopiesInAndSharesOut)
{
    const char text[] = "bytes!";
    // The array text has seven bytes with its terminator; passing 6 leaves the terminator out, and
    // byteLength must say 6.
    se::HandleObject buffer(se::Object::createArrayBufferObject(text, 6));
    ASSERT_FALSE(buffer.isEmpty());
    EXPECT_TRUE(buffer->isArrayBuffer());
    EXPECT_FALSE(buffer->isTypedArray());
    EXPECT_EQ(buffer->toString(), "[object ArrayBuffer]");
    global()->setProperty("made", se::Value(buffer.get()));
    EXPECT_EQ(evalValue("made.byteLength + ':' + String.fromCharCode.apply(null, new Uint8Array(made))").toString(),
              "6:bytes!");

    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(buffer->getArrayBufferData(&bytes, &length));
    ASSERT_EQ(length, 6u);
    EXPECT_EQ(std::memcmp(bytes, text, 6), 0);
    // The pointer leads into the buffer itself, so script sees the new first byte without any call
    // to write it back.
    bytes[0] = 'B';
    EXPECT_EQ(evalValue("String.fromCharCode(new Uint8Array(made)[0])").toString(), "B");
}

// The three kind tests exclude one another, and a DataView answers no to all of them although it
// is a view of an ArrayBuffer. Uint8ClampedArray counts as a typed array here even though
// createTypedArray refuses to make one.
TEST_F(ScriptTypedArray, KindTestsOfOtherObjects)
{
    struct Case {
        const char* expression;
        bool isArray;
        bool isArrayBuffer;
        bool isTypedArray;
    };
    const Case cases[] = {
        {"({})", false, false, false},
        {"[1, 2]", true, false, false},
        {"new ArrayBuffer(2)", false, true, false},
        {"new Uint8ClampedArray(2)", false, false, true},
        {"new DataView(new ArrayBuffer(2))", false, false, false},
    };
    for (const Case& c : cases) {
        se::Value value = evalValue(c.expression);
        se::Object* obj = value.toObject();
        for (int pass = 0; pass < 2; ++pass) { // the second pass answers from the cached kind
            EXPECT_EQ(obj->isArray(), c.isArray) << c.expression;
            EXPECT_EQ(obj->isArrayBuffer(), c.isArrayBuffer) << c.expression;
            EXPECT_EQ(obj->isTypedArray(), c.isTypedArray) << c.expression;
        }
    }
    // The outputs start as a non-null pointer and a non-zero length, so the checks below prove
    // that a failed read resets both. The pointer value 1 is only compared, never dereferenced.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    size_t length = 1;
    se::Value plain = evalValue("({})");
    EXPECT_FALSE(plain.toObject()->getTypedArrayData(&bytes, &length));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(plain.toObject()->getArrayBufferData(&bytes, &length));
}

// NONE means that there is no matching element type, not that the object is no typed array:
// BigInt64Array gives NONE just as an ArrayBuffer, a DataView or a plain array does.
TEST_F(ScriptTypedArray, ElementTypesAreNamed)
{
    const struct {
        const char* expression;
        Type type;
    } cases[] = {
        {"new Int8Array(1)", Type::INT8},     {"new Int16Array(1)", Type::INT16},
        {"new Int32Array(1)", Type::INT32},   {"new Uint8Array(1)", Type::UINT8},
        {"new Uint8ClampedArray(1)", Type::UINT8_CLAMPED}, {"new Uint16Array(1)", Type::UINT16},
        {"new Uint32Array(1)", Type::UINT32}, {"new Float32Array(1)", Type::FLOAT32},
        {"new Float64Array(1)", Type::FLOAT64}, {"new Float16Array(3)", Type::FLOAT16},
        {"new BigInt64Array(1)", Type::NONE}, {"new ArrayBuffer(1)", Type::NONE},
        {"new DataView(new ArrayBuffer(2))", Type::NONE}, {"[1]", Type::NONE},
    };
    for (const auto& c : cases) {
        se::Value value = evalValue(c.expression);
        for (int pass = 0; pass < 2; ++pass) { // the second pass answers from the cached kind
            EXPECT_EQ(value.toObject()->getTypedArrayType(), c.type) << c.expression;
        }
    }
}

// A null pointer is accepted when the length is 0, and the result is a real object of length 0,
// not a null one.
TEST_F(ScriptTypedArray, EmptyArraysAreMade)
{
    se::HandleObject array(se::Object::createTypedArray(Type::FLOAT32, nullptr, 0));
    ASSERT_FALSE(array.isEmpty());
    global()->setProperty("made", se::Value(array.get()));
    EXPECT_EQ(evalValue("made.length").toNumber(), 0.0);
    se::HandleObject buffer(se::Object::createArrayBufferObject(nullptr, 0));
    ASSERT_FALSE(buffer.isEmpty());
    EXPECT_TRUE(buffer->isArrayBuffer());
}

} // namespace
} // namespace qf::test

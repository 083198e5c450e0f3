// Tests of the data manager's JSON object: getters per member kind, setters through to the root.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/json/CJsonObject.h"

namespace {

using pelor::ubodatamanager::json::CJsonObject;

// Serialises the whole value, so a comparison with the result also catches members that a call
// added or changed on the side.
std::string Text(const CJsonObject& object) {
    std::string text;
    object.ToJsonString(text);
    return text;
}

// One row per member kind and getter: the member text of {"m": ...}, whether the getter writes
// and what. The out-parameter starts at a sentinel that no row produces.
struct ScalarRow {
    // Raw JSON text placed after the colon, so rows for string members carry their own escaped
    // quotes.
    const char* member;
    bool boolWrites;
    // Needed even where boolWrites is false, because the test derives its starting value from it.
    bool boolValue;
    bool intWrites;
    int intValue;
    bool longWrites;
    long longValue;
    bool stringWrites;
    const char* stringValue;
};

// A string converts by its leading number: " 5x" gives 5, while "true" has none and writes no
// bool. Range is checked for strings instead of wrapping, so "2147483648" leaves the int alone but
// still writes the long and a true bool. Fractions are cut toward zero, -2.9 to -2. The digits
// expected for 1e30 are those of the nearest single-precision value, so float text depends on that
// precision.
const ScalarRow kScalarRows[] = {
    // member            bool            int               long                   string
    {"true", true, true, false, 0, false, 0, false, ""},
    {"false", true, false, false, 0, false, 0, false, ""},
    {"7", false, false, true, 7, true, 7, true, "7"},
    {"-7", false, false, true, -7, true, -7, true, "-7"},
    {"1.5", false, false, true, 1, true, 1, true, "1.500000"},
    {"-2.9", false, false, true, -2, true, -2, true, "-2.900000"},
    {"0.1", false, false, true, 0, true, 0, true, "0.100000"},
    // beyond 32 bits: the integer keeps its low 32 bits, the fraction-less float is too big
    {"4294967301", false, false, true, 5, true, 4294967301L, true, "4294967301"},
    {"18446744073709551615", false, false, true, -1, true, -1, true, "18446744073709551615"},
    {"3e9", false, false, false, 0, true, 3000000000L, true, "3000000000.000000"},
    {"1e30", false, false, false, 0, false, 0, true, "1000000015047466219876688855040.000000"},
    {"\"42\"", true, true, true, 42, true, 42, true, "42"},
    {"\"0\"", true, false, true, 0, true, 0, true, "0"},
    {"\" 5x\"", true, true, true, 5, true, 5, true, " 5x"},
    {"\"12abc\"", true, true, true, 12, true, 12, true, "12abc"},
    {"\"-3\"", true, true, true, -3, true, -3, true, "-3"},
    {"\"true\"", false, false, false, 0, false, 0, true, "true"},
    {"\"yes\"", false, false, false, 0, false, 0, true, "yes"},
    {"\"\"", false, false, false, 0, false, 0, true, ""},
    {"\"2147483648\"", true, true, false, 0, true, 2147483648L, true, "2147483648"},
    {"\"-2147483648\"", true, true, true, INT_MIN, true, -2147483648L, true, "-2147483648"},
    {"\"99999999999999999999\"", false, false, false, 0, false, 0, true, "99999999999999999999"},
    {"null", false, false, false, 0, false, 0, false, ""},
    {"{}", false, false, false, 0, false, 0, false, ""},
    {"[1]", false, false, false, 0, false, 0, false, ""},
};

TEST(CJsonObjectGetters, ScalarConversionTable) {
    for (const ScalarRow& row : kScalarRows) {
        SCOPED_TRACE(row.member);
        CJsonObject object(std::string("{\"m\":") + row.member + "}");
        bool b = true;
        bool bSentinel = !row.boolValue;  // a written value differs from the sentinel
        b = bSentinel;
        object.GetBoolValue(b, "m");
        EXPECT_EQ(b, row.boolWrites ? row.boolValue : bSentinel);

        int i = 123456;
        object.GetIntValue(i, "m");
        EXPECT_EQ(i, row.intWrites ? row.intValue : 123456);

        long l = 123456;
        object.GetLongValue(l, "m");
        EXPECT_EQ(l, row.longWrites ? row.longValue : 123456);

        std::string s = "sentinel";
        object.GetStringValue(s, "m");
        EXPECT_EQ(s, row.stringWrites ? row.stringValue : "sentinel");

        // This query looks at the JSON kind alone: "42" converts to a bool above and still answers
        // false here.
        EXPECT_EQ(object.IsBoolValue("m"),
                  std::string(row.member) == "true" || std::string(row.member) == "false");
    }
}

TEST(CJsonObjectGetters, MissingMemberIsAddedAsNullAndExistsAddsNothing) {
    CJsonObject object("{}");
    EXPECT_FALSE(object.Exists("x"));
    EXPECT_EQ(Text(object), "{}");
    int value = 9;
    // Reading is not free of side effects: the absent member is inserted as null although the
    // out-parameter keeps its 9.
    object.GetIntValue(value, "a");
    EXPECT_EQ(value, 9);
    EXPECT_EQ(Text(object), "{\"a\":null}");
    // A member holding null counts as absent, so the insertion above does not change the answer.
    EXPECT_FALSE(object.Exists("a"));
    // Kind queries insert the missing member just as the getters do.
    EXPECT_FALSE(object.IsNumberValue("b"));
    EXPECT_EQ(Text(object), "{\"a\":null,\"b\":null}");
}

TEST(CJsonObjectGetters, NonObjectValueLeavesEverythingUnchanged) {
    // An array cannot take a named member, so the null insertion seen with objects must not
    // happen, and reading must not throw either.
    CJsonObject object("[1,2]");
    int value = 3;
    object.GetIntValue(value, "a");
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(object.IsStringValue("a"));
    EXPECT_EQ(Text(object), "[1,2]");
}

TEST(CJsonObjectGetters, IntArrays) {
    struct Row {
        const char* member;
        std::vector<int> expected;  // starting from {99}
    };
    // An array replaces the vector, but only once every element has converted:
    // [1,2.7,true,false,-3] drops the 99, whereas [1,"2"] keeps it and leaves no partial 1 behind.
    // A single value is appended instead. Strings convert only as the member itself, "17x" to 17,
    // not as array elements; bools are the other way round.
    const Row rows[] = {
        {"[1,2.7,true,false,-3]", {1, 2, 1, 0, -3}},
        {"[]", {}},
        {"[1,\"2\"]", {99}},
        {"[1,1e30]", {99}},
        {"5", {99, 5}},
        {"\"17x\"", {99, 17}},
        {"\"x\"", {99}},
        {"true", {99}},
        {"{}", {99}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        CJsonObject object(std::string("{\"m\":") + row.member + "}");
        std::vector<int> out{99};
        object.GetIntArrayValue(out, "m");
        EXPECT_EQ(out, row.expected);
    }
}

TEST(CJsonObjectGetters, StringArrays) {
    struct Row {
        const char* member;
        std::vector<std::string> expected;  // starting from {"z"}
    };
    // Unlike the int version, an array is appended and reading stops at the first element that is
    // not a string, keeping those before it: ["a",1,"b"] adds a and never reaches b. An empty
    // string as the member adds nothing.
    const Row rows[] = {
        {"[\"a\",1,\"b\"]", {"z", "a"}},
        {"[\"a\",\"b\"]", {"z", "a", "b"}},
        {"\"x\"", {"z", "x"}},
        {"\"\"", {"z"}},
        {"3", {"z", "3"}},
        {"null", {"z"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        CJsonObject object(std::string("{\"m\":") + row.member + "}");
        std::vector<std::string> out{"z"};
        object.GetStringArrayValue(out, "m");
        EXPECT_EQ(out, row.expected);
    }
}

TEST(CJsonObjectParse, MalformedAndTooDeepTexts) {
    CJsonObject broken("not json");
    EXPECT_TRUE(broken.IsNull());
    EXPECT_EQ(Text(broken), "null");
    // A failed parse leaves null, which the first setter turns into an object, so the instance
    // stays usable.
    broken.SetIntValue("a", 1);
    EXPECT_EQ(Text(broken), "{\"a\":1}");

    // The text must be one complete value; anything after it rejects the whole, including the
    // valid {} in front.
    CJsonObject trailing("{} x");
    EXPECT_EQ(Text(trailing), "null");

    // Nesting of 513 is one level past the accepted depth of 512 checked below.
    const std::string deep = std::string(513, '[') + std::string(513, ']');
    CJsonObject tooDeep(deep);
    EXPECT_EQ(Text(tooDeep), "null");
    const std::string limit = std::string(512, '[') + std::string(512, ']');
    CJsonObject atLimit(limit);
    EXPECT_EQ(Text(atLimit), limit);
    // Brackets inside strings do not count.
    CJsonObject inString("{\"s\":\"" + std::string(2000, '[') + "\"}");
    EXPECT_TRUE(inString.Exists("s"));

    CJsonObject kept("{\"a\":1}");
    // On an existing value a failed parse keeps the old content, where the constructor would end
    // with null.
    kept.InitForSerialize("{");
    EXPECT_EQ(Text(kept), "{\"a\":1}");
}

TEST(CJsonObjectChildren, GrandchildWritesThroughArrayPositionToRoot) {
    // The names x/y and ~1 contain the separator and an escape of JSON Pointer syntax. A path
    // built from them without escaping would lead to another place in the root.
    CJsonObject root("{\"list\":[{\"a\":1},{\"a\":2,\"in\":{\"x/y\":{\"~1\":0}}}]}");
    std::vector<CJsonObject> items;
    root.GetObjectArrayValue(items, "list");
    ASSERT_EQ(items.size(), 2u);
    items[1].SetIntValue("a", 5);
    EXPECT_EQ(Text(root), "{\"list\":[{\"a\":1},{\"a\":5,\"in\":{\"x/y\":{\"~1\":0}}}]}");

    CJsonObject inner;
    items[1].GetObjectValue(inner, "in");
    CJsonObject deepest;
    inner.GetObjectValue(deepest, "x/y");
    // The write has to pass three levels: the root and the intermediate items[1] must both show
    // it, not just the object it was made on.
    deepest.SetStringValue("~1", "v");
    EXPECT_EQ(Text(root), "{\"list\":[{\"a\":1},{\"a\":5,\"in\":{\"x/y\":{\"~1\":\"v\"}}}]}");
    EXPECT_EQ(Text(items[1]), "{\"a\":5,\"in\":{\"x/y\":{\"~1\":\"v\"}}}");
}

TEST(CJsonObjectChildren, LostPositionAndMissingMembersAreRecreated) {
    CJsonObject root("{\"list\":[{\"a\":1},{\"a\":2}]}");
    std::vector<CJsonObject> items;
    root.GetObjectArrayValue(items, "list");
    root.RemoveValue("list");
    // The child still remembers list and position 1. The array is rebuilt with null at position 0,
    // and only the member being set is written: a, which the child had read earlier, does not come
    // back.
    items[1].SetBoolValue("b", true);
    EXPECT_EQ(Text(root), "{\"list\":[null,{\"b\":true}]}");
    // A position that meets an object names the member of its decimal text.
    CJsonObject objectRoot("{\"list\":{}}");
    CJsonObject child("{}");
    child.SetChildJson("k", 3, &objectRoot, "list", 2);
    EXPECT_EQ(Text(objectRoot), "{\"list\":{\"2\":{\"k\":3}}}");
}

TEST(CJsonObjectChildren, ChildOfStringMemberSetsItselfThenRaises) {
    CJsonObject root("{\"o\":\"{\\\"x\\\":1}\"}");
    CJsonObject child;
    root.GetObjectValue(child, "o");
    EXPECT_EQ(Text(child), "{\"x\":1}");
    // The child changes its own copy first and then fails on the root, where o is still a string
    // and cannot take a member. After the exception the two therefore disagree.
    EXPECT_THROW(child.SetIntValue("x", 2), nlohmann::json::type_error);
    EXPECT_EQ(Text(child), "{\"x\":2}");
    EXPECT_EQ(Text(root), "{\"o\":\"{\\\"x\\\":1}\"}");

    // A string member that does not parse leaves the out-parameter as it was.
    CJsonObject bad("{\"o\":\"{\"}");
    CJsonObject out("{\"keep\":1}");
    bad.GetObjectValue(out, "o");
    // The failed read also gave out no link to bad, so this write neither throws nor reaches it.
    out.SetIntValue("keep", 2);
    EXPECT_EQ(Text(out), "{\"keep\":2}");
    EXPECT_EQ(Text(bad), "{\"o\":\"{\"}");
}

TEST(CJsonObjectSetters, KindsStoredAndSortedCompactOutput) {
    CJsonObject object;
    // The bool is stored as the text "true", not as a JSON bool.
    object.SetStringValue("s", true);
    object.SetIntArrayValue("ia", {1, -2});
    object.SetStringArrayValue("sa", {"x", "\xC3\xA9"});
    object.SetLongValue("l", 1L << 40);
    object.SetBoolValue("b", false);
    // In C++ a literal converts to bool before std::string, so this guards against overloads that
    // would store "true" here.
    object.SetStringValue("c", "text");
    object.SetObjectValue("o", CJsonObject());
    // Null and the empty array are both stored as {}, so each element comes out as an object.
    object.SetObjectArrayValue("oa", {CJsonObject(), CJsonObject("{\"a\":1}"), CJsonObject("[]")});
    EXPECT_EQ(Text(object),
              "{\"b\":false,\"c\":\"text\",\"ia\":[1,-2],\"l\":1099511627776,\"o\":{},"
              "\"oa\":[{},{\"a\":1},{}],\"s\":\"true\",\"sa\":[\"x\",\"\xC3\xA9\"]}");
    std::vector<std::string> names;
    object.GetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "ia", "l", "o", "oa", "s", "sa"}));
}

TEST(CJsonObjectSetters, SetterOnNonObjectRaisesAndChangesNothing) {
    CJsonObject object("[1]");
    // Only null turns into an object on a write; an existing array is kept and the setter throws.
    EXPECT_THROW(object.SetIntValue("a", 1), nlohmann::json::type_error);
    EXPECT_EQ(Text(object), "[1]");
    EXPECT_THROW(object.RemoveValue("a"), nlohmann::json::type_error);
    std::vector<std::string> names;
    EXPECT_THROW(object.GetNames(names), nlohmann::json::invalid_iterator);
    // With no elements no key is ever asked for, so the call that throws for [1] passes here.
    CJsonObject empty("[]");
    empty.GetNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(CJsonObjectSerialise, InvalidUtf8GivesFixedText) {
    CJsonObject object;
    // The byte FF never occurs in valid UTF-8. Storing it succeeds; the failure appears only on
    // serialising, which answers with a fixed error object instead of throwing.
    object.SetStringValue("s", std::string("\xFF"));
    EXPECT_EQ(Text(object),
              "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", "
              "\"message\" : \"Cannot Get String From JsonObject.\" }");
}

TEST(CJsonObjectQueries, IsNullAndCopiesShareTheParent) {
    EXPECT_TRUE(CJsonObject("{}").IsNull());
    EXPECT_TRUE(CJsonObject("[]").IsNull());
    // IsNull is true for empty containers too, but zero is a value.
    EXPECT_FALSE(CJsonObject("0").IsNull());
    CJsonObject root("{\"c\":{}}");
    CJsonObject child;
    root.GetObjectValue(child, "c");
    CJsonObject copy = child;
    copy.SetIntValue("n", 1);
    EXPECT_EQ(Text(root), "{\"c\":{\"n\":1}}");
    // Called without text it cuts the link to the parent, so the following 2 stays in the copy and
    // the root keeps 1.
    copy.InitForSerialize();
    copy.SetIntValue("n", 2);
    EXPECT_EQ(Text(root), "{\"c\":{\"n\":1}}");
}

}  // namespace

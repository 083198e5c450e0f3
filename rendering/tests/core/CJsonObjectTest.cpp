// Tests of CJsonObject: the library's JSON object, whose typed getters never raise.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/CJsonKeyConstants.h"
#include "json/CJsonObject.h"
#include "util/CTavoException.h"

using pelor::sdk::rendering::json::CJsonKeyConstants;
using pelor::sdk::rendering::json::CJsonObject;
using pelor::sdk::rendering::util::CTavoException;
using Json = CJsonObject::Json;

namespace {

// Checks how JSON text is parsed, read through typed getters, changed through setters and written
// out again, and that the key constants keep their strings. The conversion table sends one member
// at a time through Call, which picks the getter, and compares the answered value or its absence.
// Later tests take child objects out of a parent. A child remembers its parent, key and index, and
// setters use these to carry a change up to the root.
enum class Getter { Bool, Int, UInt, Long, UInt64, Float, String, IntArray, FloatArray };

// The switch has no default, so a compiler can warn when a Getter is added without a case. The
// null after it covers values outside the enum and reads like a failed conversion.
CJsonObject::ValuePtr Call(CJsonObject& o, Getter g, const std::string& key) {
    switch (g) {
        case Getter::Bool:
            return o.GetBoolValue(key);
        case Getter::Int:
            return o.GetIntValue(key);
        case Getter::UInt:
            return o.GetUINTValue(key);
        case Getter::Long:
            return o.GetLongValue(key);
        case Getter::UInt64:
            return o.GetUINT64Value(key);
        case Getter::Float:
            return o.GetFloatValue(key);
        case Getter::String:
            return o.GetStringValue(key);
        case Getter::IntArray:
            return o.GetIntArrayValue(key);
        case Getter::FloatArray:
            return o.GetFloatArrayValue(key);
    }
    return nullptr;
}

struct GetterCase {
    const char* member;  // JSON text of the member "v"
    Getter getter;
    // An absent value stands for a null handle from the getter, which is not the same as a handle
    // holding JSON null.
    std::optional<const char*> want;  // JSON text of the answered value, nullopt for nothing
};

// An enum class has no stream output of its own, so the getter is printed as its position, from 0
// for Bool to 8 for FloatArray.
void PrintTo(const GetterCase& c, std::ostream* os) {
    *os << c.member << " getter " << static_cast<int>(c.getter);
}

class JsonGetterTest : public ::testing::TestWithParam<GetterCase> {};

TEST_P(JsonGetterTest, ConvertsOrAnswersNothing) {
    const GetterCase& c = GetParam();
    // The member text is inserted as it is, so a string case must carry its own quotes: with them
    // 42 becomes a JSON string, without them a number.
    CJsonObject o(std::string("{\"v\":") + c.member + "}");
    const std::string before = o.ToJsonString();
    auto value = Call(o, c.getter, "v");
    if (!c.want) {
        EXPECT_EQ(value, nullptr) << c.member;
    } else {
        ASSERT_NE(value, nullptr) << c.member;
        Json want = Json::parse(*c.want);
        Json got = value->GetValue();
        EXPECT_EQ(got, want) << c.member;
        // The JSON library treats 2 and 2.0 as equal, so the kind of number needs its own check,
        // for example when the text 2 becomes 2.0 in a float array.
        EXPECT_EQ(got.is_number_float(), want.is_number_float()) << c.member;
    }
    // A conversion lives in the handle only; the member keeps its text.
    EXPECT_EQ(o.ToJsonString(), before);
}

// Text may have leading blanks and trailing characters, so 12abc gives 12, but it needs digits.
// The text -1 read as unsigned wraps to 4294967295, while the number -7 gives nothing. 2147483648
// is one above the largest 32-bit int. A long accepts 3000000000 as a number but not as text. In
// the array cases the first element must already be a number of the array's kind; later ones may
// be other numbers or numeric text, so [1,"2"] works for ints and not for floats.
INSTANTIATE_TEST_SUITE_P(
    Conversions, JsonGetterTest,
    ::testing::Values(
        GetterCase{"\"42\"", Getter::Int, "42"}, GetterCase{"\"abc\"", Getter::Int, std::nullopt},
        GetterCase{"\"\"", Getter::Int, std::nullopt}, GetterCase{"\"12abc\"", Getter::Int, "12"},
        GetterCase{"\" 3.9\"", Getter::Int, "3"}, GetterCase{"2.5", Getter::Int, std::nullopt},
        GetterCase{"2.5", Getter::Long, "2.5"}, GetterCase{"2.5", Getter::Float, "2.5"},
        GetterCase{"7", Getter::UInt, "7"}, GetterCase{"-7", Getter::UInt, std::nullopt},
        GetterCase{"\"-1\"", Getter::UInt, "4294967295"},
        GetterCase{"\"2147483648\"", Getter::Int, std::nullopt},
        GetterCase{"\"18446744073709551615\"", Getter::UInt64, "18446744073709551615"},
        GetterCase{"\"3000000000\"", Getter::Long, std::nullopt},
        GetterCase{"3000000000", Getter::Long, "3000000000"}, GetterCase{"-7", Getter::Int, "-7"},
        GetterCase{"\"true\"", Getter::Bool, "true"},
        GetterCase{"\"false\"", Getter::Bool, "false"},
        GetterCase{"\"TRUE\"", Getter::Bool, std::nullopt},
        GetterCase{"\" true\"", Getter::Bool, std::nullopt},
        GetterCase{"1", Getter::Bool, std::nullopt}, GetterCase{"true", Getter::Bool, "true"},
        GetterCase{"\"0.5\"", Getter::Float, "0.5"}, GetterCase{"5", Getter::String, std::nullopt},
        GetterCase{"null", Getter::String, std::nullopt},
        GetterCase{"null", Getter::Int, std::nullopt},
        GetterCase{"[1,2.5]", Getter::IntArray, "[1,2.5]"},
        GetterCase{"[1,\"2\"]", Getter::IntArray, "[1,2]"},
        GetterCase{"[2.5,\"2\"]", Getter::IntArray, std::nullopt},
        GetterCase{"[1,null]", Getter::IntArray, std::nullopt},
        GetterCase{"[1.5,\"2\"]", Getter::FloatArray, "[1.5,2.0]"},
        GetterCase{"[1,\"2\"]", Getter::FloatArray, std::nullopt},
        GetterCase{"7", Getter::IntArray, std::nullopt}),
    [](const ::testing::TestParamInfo<GetterCase>& info) {
        // gtest does not accept quotes, brackets or blanks in a test name, so the index is used
        // instead of the JSON text.
        return "case" + std::to_string(info.index);
    });

TEST(JsonObject, MissingMembersAndKinds) {
    CJsonObject o("{}");
    EXPECT_EQ(o.GetIntValue("x"), nullptr);
    EXPECT_FALSE(o.Exists("x"));
    CJsonObject n("{\"x\":null}");
    // A member holding null counts as absent, for Exists as well as for the getter.
    EXPECT_FALSE(n.Exists("x"));
    EXPECT_EQ(n.GetStringValue("x"), nullptr);
}

TEST(JsonObject, ParsingIsStrictAndKeepsStateOnFailure) {
    CJsonObject o("{\"a\":1}");
    // Each text breaks the grammar in another way: no value, an unclosed object, text after the
    // value, a trailing comma and an incomplete literal.
    for (const char* bad : {"", "{", "{} x", "{\"a\":1,}", "nul"}) {
        try {
            o.InitForSerialize(bad);
            ADD_FAILURE() << "parsed: " << bad;
        } catch (const CTavoException& e) {
            EXPECT_EQ(e.GetMessageCode(), 1);
            EXPECT_FALSE(e.GetAdditionalMessage().empty());
        }
        EXPECT_EQ(o.ToJsonString(), "{\"a\":1}");
    }
    // Text after a NUL is not part of the request.
    o.InitForSerialize(std::string("{\"b\":2}\0garbage", 15));
    // The text above is built with its length of 15 bytes, 7 for the object, 1 for the NUL and 7
    // for the rest; without the length it would already end at the NUL.
    EXPECT_EQ(o.ToJsonString(), "{\"b\":2}");
}

TEST(JsonObject, SerialisesCompactSortedAndFallsBackOnInvalidUtf8) {
    CJsonObject empty;
    // A new object holds null, not an empty object, until a setter is called.
    EXPECT_EQ(empty.ToJsonString(), "null");
    CJsonObject o;
    o.SetIntValue("b", 1);
    o.SetStringValue("a", "\xc3\xa9");  // non-ASCII stays unescaped
    EXPECT_EQ(o.ToJsonString(), "{\"a\":\"\xc3\xa9\",\"b\":1}");

    // The byte ff does not occur in UTF-8, so the text cannot be written. The whole answer is
    // replaced by a fixed error reply, the valid members a and b included, and nothing is raised.
    o.SetStringValue("bad", std::string("\xff\xfe"));
    const std::string text = o.ToJsonString();
    EXPECT_EQ(text,
              "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", "
              "\"message\" : \"Cannot Get String From JsonObject.\" }");
    EXPECT_EQ(text.size(), 109u);
}

TEST(JsonObject, NamesRemoveAndEmptiness) {
    CJsonObject o("{\"b\":1,\"a\":2}");
    // The names are added after what the list already holds, and they come in sorted order, not in
    // the order of the text.
    std::vector<std::string> names{"x"};
    o.GetNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "a", "b"}));
    EXPECT_EQ(o.RemoveValue("zz"), 0u);
    EXPECT_EQ(o.RemoveValue("a"), 1u);
    EXPECT_EQ(o.ToJsonString(), "{\"b\":1}");
    EXPECT_TRUE(CJsonObject().IsEmpty());
    EXPECT_TRUE(CJsonObject("{}").IsEmpty());
    EXPECT_TRUE(CJsonObject("[]").IsEmpty());
    // An empty string is still a value; null and containers without elements are what count as
    // empty.
    EXPECT_FALSE(CJsonObject("\"\"").IsEmpty());
    std::vector<std::string> none;
    EXPECT_ANY_THROW(CJsonObject("[1]").GetNames(none));
}

TEST(JsonValue, ObjectsFromObjectsAndTexts) {
    CJsonObject o("{\"obj\":{\"k\":1},\"txt\":\"{\\\"k\\\":2}\",\"bad\":\"nope\",\"n\":3}");
    auto child = o.GetObjectValue("obj")->GetObject();
    // The parent is the caller's own object, held by address, so it has to outlive the child.
    EXPECT_EQ(child->GetParent(), &o);
    EXPECT_EQ(child->GetKey(), "obj");
    EXPECT_EQ(child->GetIndex(), CJsonObject::kNoIndex);
    EXPECT_EQ(child->ToJsonString(), "{\"k\":1}");
    // A text member that holds JSON is parsed on the way, so it gives an object just like a real
    // object member.
    EXPECT_EQ(o.GetStringValue("txt")->GetObject()->ToJsonString(), "{\"k\":2}");
    EXPECT_THROW(o.GetStringValue("bad")->GetObject(), CTavoException);
    EXPECT_THROW(o.GetIntValue("n")->GetObject(), CTavoException);
    // The array call reports the wrong kind as std::invalid_argument, where GetObject above raises
    // CTavoException.
    EXPECT_THROW(o.GetIntValue("n")->GetObjectArray(), std::invalid_argument);
}

TEST(JsonValue, ArrayChildrenCarryIndices) {
    CJsonObject o("{\"items\":[{\"a\":0},{\"a\":1},{\"a\":2}]}");
    auto children = o.GetObjectArrayValue("items")->GetObjectArray();
    ASSERT_EQ(children.size(), 3u);
    // All children share the key items and the same parent; only the index tells them apart when a
    // change is written back.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i].GetIndex(), i);
        EXPECT_EQ(children[i].GetKey(), "items");
        EXPECT_EQ(children[i].GetParent(), &o);
    }
}

// ---- setters and write-through ----

TEST(JsonSetters, WriteThroughToEveryAncestor) {
    CJsonObject root("{\"settings\":{\"items\":[{},{},{\"path\":\"old\"}]},\"other\":1}");
    auto child = root.GetObjectValue("settings")->GetObject();
    // The child changes its own value and then the matching place in the parent, so root shows the
    // new member without a separate call.
    child->SetIntValue("copies", 2);
    EXPECT_EQ(root.GetJson()["settings"]["copies"], 2);

    // These objects have child as their parent, so the change below travels two levels: to items,
    // index 2, in child, and from there to settings in root.
    auto grandchildren = child->GetObjectArrayValue("items")->GetObjectArray();
    grandchildren[2].SetStringValue("path", "new");
    EXPECT_EQ(grandchildren[2].GetJson()["path"], "new");
    EXPECT_EQ(child->GetJson()["items"][2]["path"], "new");
    EXPECT_EQ(root.GetJson()["settings"]["items"][2]["path"], "new");
    EXPECT_EQ(root.GetJson()["other"], 1);
    // Siblings are untouched.
    EXPECT_EQ(root.GetJson()["settings"]["items"][0], Json::object());
}

TEST(JsonSetters, WriteThroughCreatesMissingLevels) {
    CJsonObject root("{\"a\":{}}");
    auto child = root.GetObjectValue("a")->GetObject();
    root.RemoveValue("a");  // the parent lost the member: the pointer write rebuilds it
    // The child has its own value, so it stays usable after its member was removed from root.
    child->SetBoolValue("flag", true);
    EXPECT_EQ(root.ToJsonString(), "{\"a\":{\"flag\":true}}");
}

TEST(JsonSetters, KindsAndReplacement) {
    CJsonObject o;
    o.SetIntValue("n", 5);  // a null value becomes an object
    EXPECT_TRUE(o.GetJson().is_object());
    o.SetStringValue("s", "text");
    o.SetIntValue("s", 3);
    EXPECT_TRUE(o.GetJson()["s"].is_number_integer());
    // A boolean given to the string setter is stored as the text true, not as a JSON boolean; the
    // bool getter converts that text back.
    o.SetStringValue("flag", true);
    EXPECT_EQ(o.GetJson()["flag"], "true");

    // The unsigned getter wants a number stored as unsigned. The parser stores a plain 7 that way,
    // so it passes in the table above, while the same 7 set through SetLongValue does not.
    o.SetUINTValue("u", 7);
    o.SetLongValue("l", 7);
    EXPECT_NE(o.GetUINTValue("u"), nullptr);
    EXPECT_EQ(o.GetUINTValue("l"), nullptr);  // signed setters store signed numbers
    EXPECT_EQ(o.GetUINTValue("n"), nullptr);

    CJsonObject f;
    // 0.1f is not exactly one tenth; widened to double it prints with the digits below.
    f.SetFloatValue("f", 0.1f);
    EXPECT_EQ(f.ToJsonString(), "{\"f\":0.10000000149011612}");
}

TEST(JsonSetters, ObjectValuesAreCopiesThroughText) {
    CJsonObject o;
    // An empty array and a null object are both stored as an empty object, and so is a null entry
    // in a list. An empty list stays a list.
    o.SetObjectValue("empty", CJsonObject("[]"));
    o.SetObjectValue("null", CJsonObject());
    o.SetObjectValue("obj", CJsonObject("{\"x\":1}"));
    o.SetObjectArrayValue("none", {});
    o.SetObjectArrayValue("list", {CJsonObject("{\"y\":2}"), CJsonObject()});
    EXPECT_EQ(o.ToJsonString(),
              "{\"empty\":{},\"list\":[{\"y\":2},{}],\"none\":[],\"null\":{},\"obj\":{\"x\":1}}");
}

TEST(JsonSetters, SetterOnArrayRaisesAndChangesNothing) {
    CJsonObject a("[1]");
    // The JSON library's own exception reaches the caller here, not a CTavoException.
    EXPECT_THROW(a.SetIntValue("k", 1), Json::type_error);
    EXPECT_EQ(a.ToJsonString(), "[1]");
}

// ---- key vocabulary ----

TEST(JsonKeys, VocabularyAndCapabilityList) {
    using Cap = CJsonKeyConstants::CKeyOfPrinterCapability;
    // The size is asserted first because the reads by index below would run past the end of a
    // shorter list. The positions are checked too, so a key inserted before index 11 fails the
    // test.
    ASSERT_EQ(Cap::resultJsonKeyList_.size(), 26u);
    EXPECT_STREQ(Cap::resultJsonKeyList_.front(), "sizeList");
    EXPECT_STREQ(Cap::resultJsonKeyList_[11], "printableArea");
    EXPECT_STREQ(Cap::resultJsonKeyList_[12], "printableArea2");
    EXPECT_STREQ(Cap::resultJsonKeyList_.back(), "marginWideRecommendMediaList");
    // These are two separate variables with equal text, so changing only one of them fails the
    // next check.
    EXPECT_NE(&CJsonKeyConstants::m_Version, &CJsonKeyConstants::m_TavoSDKVersion);
    EXPECT_STREQ(CJsonKeyConstants::m_Version, CJsonKeyConstants::m_TavoSDKVersion);
    EXPECT_STREQ(CJsonKeyConstants::CKeyOfImageProcessing::m_Identifier, "print-image-id");
    // The name of a constant does not tell its JSON key: m_NickName is written as printerName, and
    // the plain key width belongs to m_ThumbnailWidth, while m_Width is paperWidth.
    EXPECT_STREQ(CJsonKeyConstants::CKeyOfPrinterDevice::m_NickName, "printerName");
    EXPECT_STREQ(CJsonKeyConstants::CKeyOfPrinterImage::m_Width, "paperWidth");
    EXPECT_STREQ(CJsonKeyConstants::CKeyOfPrinterImage::m_ThumbnailWidth, "width");
}

}  // namespace

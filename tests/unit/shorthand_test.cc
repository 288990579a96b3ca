// Shorthand names and path lists.
#include <gtest/gtest.h>

#include "options/shorthand.h"

namespace vx {
namespace {

// Brackets make empty items and item borders visible: an empty item prints as "[]", while an empty
// list gives an empty string.
std::string texts(const List& l) {
    std::string out;
    for (const ListNode& n : l) out += "[" + std::string(n.text) + "]";
    return out;
}

List options_of(std::initializer_list<const char*> texts, char key = 'f') {
    List l;
    for (const char* t : texts) l.push_back(make_node(t, key));
    return l;
}

TEST(SplitList, ItemsAsWritten) {
    EXPECT_EQ(texts(split_list("a;;b", ';')), "[a][][b]");
    EXPECT_EQ(texts(split_list(";a", ';')), "[][a]");
    // A separator at the very end opens no further item, unlike a leading or doubled one, which
    // yields an empty item.
    EXPECT_EQ(texts(split_list("a;", ';')), "[a]");
    EXPECT_EQ(texts(split_list(" a ; b", ';')), "[ a ][ b]");
    EXPECT_TRUE(split_list("", ';').empty());
    List keyed = split_list("x;y", ';', 'F');
    EXPECT_EQ(keyed.front().key, 'F');
}

TEST(ResolveShorthand, ReplacesNamesOfExistingItemsOnce) {
    // Names count from 1: //1 is "a.txt", //2 the empty item, //4 the text "//1", and //5 is past
    // the end, so it stays as written.
    const List shorthand = split_list("a.txt;;c.txt;//1", ';');
    struct Case {
        const char* text;
        const char* expected;
    };
    // "//4" must stop at "//1" and not go on to "a.txt", as a replacement is not resolved again.
    // The number may follow a blank and ends at the first non-digit, so "//3abc" acts as "//3".
    const Case cases[] = {
        {"//1", "a.txt"}, {"//2", ""},       {"//3", "c.txt"}, {"//3abc", "c.txt"},
        {"//4", "//1"},   {"//5", "//5"},    {"//0", "//0"},   {"//-1", "//-1"},
        {"// 1", "a.txt"}, {"/1", "/1"},     {"x//1", "x//1"}, {"//", "//"},
    };
    for (const Case& c : cases) {
        List l = options_of({c.text});
        resolve_shorthand(l, shorthand);
        EXPECT_EQ(std::string(l.front().text), c.expected) << c.text;
    }
    List l = options_of({"//1", "plain"});
    EXPECT_TRUE(resolve_shorthand(l, shorthand));
    List none = options_of({"plain"});
    EXPECT_FALSE(resolve_shorthand(none, shorthand));
    List unset = options_of({"//1"});
    EXPECT_FALSE(resolve_shorthand(unset, List{}));
    EXPECT_EQ(std::string(unset.front().text), "//1");
}

TEST(ExpandPathLists, ReplacesEachListByItsItems) {
    List l = options_of({"//*.txt;*.doc", "*.bat", "//", "//x", "//C:a;b"}, 'F');
    EXPECT_TRUE(expand_path_lists(l, ';'));
    EXPECT_EQ(texts(l), "[*.txt][*.doc][*.bat][x][C:a][b]");
    // Items made from a list carry the key of the item they replace.
    for (const ListNode& n : l) EXPECT_EQ(n.key, 'F');
    List alone = options_of({"//"}, 'F');
    EXPECT_TRUE(expand_path_lists(alone, ';'));
    // A bare "//" holds no items, so it vanishes, yet the call still reports a change.
    EXPECT_TRUE(alone.empty());
    List plain = options_of({"a"}, 'F');
    EXPECT_FALSE(expand_path_lists(plain, ';'));
}

}  // namespace
}  // namespace vx

// The file panel's state: current file across filtering, choosing, renaming.

#include "editor/logic/loaded_list.h"
#include "support/editor_fixtures.h"

#include <gtest/gtest.h>

using namespace selvane;

TEST(LoadedList, TheCurrentFileSurvivesFilteringAndFollowsRenames)
{
    test::TableSource tags;
    tags.records = {{"/m/b Ночь.mp3", {{"genre", "Deep House"}}}, {"/m/a Café.mp3", {{"genre", "Techno"}}}};
    LoadedList list;
    list.replace({"/m/b Ночь.mp3", "/m/a Café.mp3", "/m/c 🎧.wav"});
    list.apply_filter_sort(tags.source());
    EXPECT_EQ(list.shown(), (QStringList{"/m/a Café.mp3", "/m/b Ночь.mp3", "/m/c 🎧.wav"}));
    EXPECT_FALSE(list.choose_row(3));
    EXPECT_EQ(list.current(), std::nullopt);
    ASSERT_TRUE(list.choose_row(1));
    EXPECT_EQ(list.current(), std::optional<QString>("/m/b Ночь.mp3"));

    // Filtered out, it stays current without a row; back in view, it has one.
    list.set_filter("techno");
    list.apply_filter_sort(tags.source());
    EXPECT_EQ(list.shown(), QStringList{"/m/a Café.mp3"});
    EXPECT_EQ(list.current_row(), -1);
    EXPECT_EQ(list.current(), std::optional<QString>("/m/b Ночь.mp3"));
    list.set_filter("");
    list.set_sort(SortOption::NameDesc);
    list.apply_filter_sort(tags.source());
    EXPECT_EQ(list.current_row(), 1);

    list.rename("/m/b Ночь.mp3", "/m/Artist – Ночь.mp3");
    EXPECT_EQ(list.files(), (QStringList{"/m/Artist – Ночь.mp3", "/m/a Café.mp3", "/m/c 🎧.wav"}));
    EXPECT_EQ(list.current(), std::optional<QString>("/m/Artist – Ночь.mp3"));
    EXPECT_EQ(list.current_row(), 1);
}

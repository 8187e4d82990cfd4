// Object list services: moving, deleting and the names the list shows.
#include <gtest/gtest.h>

#include "document/preview_test_helpers.h"
#include "engine/model_catalogue.h"
#include "engine/object_3d.h"

using namespace preview_test;

namespace {

// Three boxes told apart by their names; object 1 current.
void MakeThree(CStaticGLView& v) {
    // The fixture's scene already holds one object, so two more make three, and the loop can name
    // the indexes 0 to 2 without a gap.
    v.AddObject(CPreviewFixture::kBoxType, 0, 0);
    v.AddObject(CPreviewFixture::kBoxType, 0, 0);
    for (int i = 0; i < 3; ++i) v.SetObjectName(i, "obj" + std::to_string(i), 0);
    v.GetScene().SetCurrentObject(1);
}

}  // namespace

TEST(ObjectList, MoveCurrentObjectClampsAndSwaps) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    MakeThree(v);
    v.GetScene().SetCurrentObject(0);
    f.ResetRecords();
    // The first object cannot go further up: the call returns 0 and records no undo state,
    // although its second argument is 1 as in the moves below.
    EXPECT_EQ(v.MoveCurrentObject(-1, 1), 0);
    EXPECT_EQ(f.undoStates, 0);

    v.GetScene().SetCurrentObject(1);
    // The current index follows the moved object: obj1 goes from 1 to 0, stays current and trades
    // places with obj0.
    EXPECT_EQ(v.MoveCurrentObject(-1, 1), 1);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 0);
    EXPECT_EQ(v.GetObjectName(0, 0), "obj1");
    EXPECT_EQ(v.GetObjectName(1, 0), "obj0");
    EXPECT_EQ(f.undoStates, 1);

    // Index 1 now holds obj0 because of the swap above. Five places down are asked for but only
    // one is left, so the move is clamped and ends at index 2.
    v.GetScene().SetCurrentObject(1);
    EXPECT_EQ(v.MoveCurrentObject(5, 1), 1);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 2);
    EXPECT_EQ(v.GetObjectName(2, 0), "obj0");
}

TEST(ObjectList, DeletingTheLastObjectMakesThePreviousCurrent) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    MakeThree(v);
    v.GetScene().SetCurrentObject(2);
    // Index -1 stands for the current object, here 2. With nothing behind the deleted object, the
    // current index drops to 1 instead of pointing past the end.
    EXPECT_EQ(v.DeleteObject(-1, 1), 2);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 2);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 1);
    // The copy of object 0 goes to the end of the list, not next to its source, and becomes
    // current.
    const int copy = v.DuplicateObject(0, 1, 0);
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 2);
}

TEST(ObjectList, DisplayNamesAndIcons) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    f.box.m_name = "Box (2019)";
    // Variation -1 gives the type's name alone. A number in brackets at its end belongs to the
    // name and must come through unchanged.
    EXPECT_EQ(v.GetObjectDisplayName(CPreviewFixture::kBoxType, -1, 0, 0), "Box (2019)");
    EXPECT_EQ(v.GetObjectDisplayName(CPreviewFixture::kBoxType, 1, 0, 0), "Box (2019): Tall");
    // With the last argument 1 the type's name is left out and the variation's name stands alone.
    EXPECT_EQ(v.GetObjectDisplayName(CPreviewFixture::kBoxType, 1, 0, 1), "Tall");
    f.box.m_name = "Card (3)";
    EXPECT_EQ(v.GetObjectDisplayName(CPreviewFixture::kBoxType, -1, 0, 0), "Card (3)");
    // A type number without a model gives a mark, while a negative one gives no text at all.
    EXPECT_EQ(v.GetObjectDisplayName(4242, -1, 0, 0), "!");
    EXPECT_EQ(v.GetObjectDisplayName(-3, -1, 0, 0), "");
    EXPECT_EQ(v.GetObjectDisplayName(99991, -1, 0, 0), "Multiple objects");
    EXPECT_EQ(v.GetObjectIconIndex(99991, -1, 0), 2);
    EXPECT_EQ(v.GetObjectIconIndex(9999, -1, 0), 3);
    f.box.m_variations[1].m_icon = 5;
    // A variation's own icon is counted from g_FirstModelIcon. A type without a model, as 4242
    // below, uses its type number in the same sum.
    EXPECT_EQ(v.GetObjectIconIndex(CPreviewFixture::kBoxType, 1, 0), 5 + g_FirstModelIcon);
    EXPECT_EQ(v.GetObjectIconIndex(4242, 0, 0), 4242 + g_FirstModelIcon);
    // The user name, falling back to the display name.
    v.SetObjectName(-1, "", 0);
    EXPECT_EQ(v.GetObjectName(-1, 1), "Card (3): Plain");
    EXPECT_EQ(v.GetObjectName(-1, 0), "");
    EXPECT_EQ(v.FindMatchingTextureVariation(-1), 0) << "an entry without texture sets";
}

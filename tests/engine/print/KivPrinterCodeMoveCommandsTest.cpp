// Positions, lengths, offsets and speed scaling of the moves.

#include "engine/print/KivPrinterCodeMoveCommands.h"

#include <gtest/gtest.h>

TEST(KivPrinterCodeMoveCommandsTest, LengthIsThePolylineForSequencesAndTheFilamentForFDMMoves) {
    KivPrinterCodeMoveSequenceCommand sequence(0);
    EXPECT_EQ(sequence.GetMoveLength(), 0.0f);
    // AddPoint answers the index of the new point. A single point makes no segment, so the length
    // stays zero.
    EXPECT_EQ(sequence.AddPoint(gml::Vector3f(0.0f, 0.0f, 0.0f)), 0u);
    EXPECT_EQ(sequence.GetMoveLength(), 0.0f);
    sequence.AddPoint(gml::Vector3f(3.0f, 4.0f, 0.0f));
    sequence.AddPoint(gml::Vector3f(3.0f, 4.0f, 12.0f));
    sequence.fOffset = gml::Vector3f(100.0f, 0.0f, 0.0f);  // no part of the length
    // The segments are 5 (a 3-4-5 triangle) and 12, 17 in all.
    EXPECT_FLOAT_EQ(sequence.GetMoveLength(), 17.0f);

    // A plain move knows only its target, and its start and end positions are the same, so its
    // length is zero even with the target 10 away.
    KivPrinterCodeMoveCommand move(0);
    move.fTarget = gml::Vector3f(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(move.GetMoveLength(), 0.0f);

    KivPrinterCodeMoveCommandFDM filament(0);
    filament.fFilamentStart = 3.5;
    filament.fFilamentEnd = 1.0;
    // The filament position falls from 3.5 to 1.0, yet the length is the positive 2.5.
    EXPECT_FLOAT_EQ(filament.GetMoveLength(), 2.5f);
    EXPECT_TRUE(filament.IsFDMCommand());
    EXPECT_FALSE(move.IsFDMCommand());
    EXPECT_TRUE(sequence.IsMoveSequence());
    EXPECT_FALSE(filament.IsMoveSequence());
}

TEST(KivPrinterCodeMoveCommandsTest, PositionsAddTheOffsetAndAnEmptySequenceAnswersTheOffset) {
    KivPrinterCodeMoveSequenceCommandFDM sequence(1);
    sequence.fOffset = gml::Vector3f(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(sequence.GetStartPosition(), gml::Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(sequence.GetEndPosition(), gml::Vector3f(1.0f, 2.0f, 3.0f));

    sequence.AddPoint(gml::Vector3f(0.0f, 0.0f, 0.0f));
    sequence.AddPoint(gml::Vector3f(5.0f, 0.0f, 0.0f));
    // Inserting at 1 puts the point between the two others. Index 4 lies beyond the three points
    // then present, so it is refused and the list stays as it was.
    EXPECT_EQ(sequence.InsertPoint(1, gml::Vector3f(2.0f, 2.0f, 0.0f)), 1u);
    EXPECT_EQ(sequence.InsertPoint(4, gml::Vector3f(9.0f, 9.0f, 9.0f)),
              KivPrinterCodeMoveSequenceCommand::kRefused);
    ASSERT_EQ(sequence.fPoints.size(), 3u);
    // The last point (5, 0, 0) plus the offset (1, 2, 3).
    EXPECT_EQ(sequence.GetEndPosition(), gml::Vector3f(6.0f, 2.0f, 3.0f));

    // ApplyOffset moves the stored points themselves and leaves fOffset alone. The two-component
    // form touches x and y only: (2, 2, 0) becomes (3, 1, 0).
    sequence.ApplyOffset(gml::Vector2f(1.0f, -1.0f));
    EXPECT_EQ(sequence.fPoints[1], gml::Vector3f(3.0f, 1.0f, 0.0f));
    sequence.ApplyOffset(gml::Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(sequence.fPoints[2], gml::Vector3f(6.0f, -1.0f, 2.0f));

    KivPrinterCodeMoveCommand move(0);
    // For a single move it is the target that shifts, here to (1, 1, 1); fOffset is added only
    // when a position is asked for, which gives z = 1 + 4 = 5.
    move.ApplyOffset(gml::Vector3f(1.0f, 1.0f, 1.0f));
    move.fOffset = gml::Vector3f(0.0f, 0.0f, 4.0f);
    EXPECT_EQ(move.GetStartPosition(), gml::Vector3f(1.0f, 1.0f, 5.0f));
    EXPECT_EQ(move.GetEndPosition(), move.GetStartPosition());

    sequence.ClearAll();
    EXPECT_TRUE(sequence.fPoints.empty());
}

TEST(KivPrinterCodeMoveCommandsTest, ScaleSpeedScalesRawAndDiscretisedProfiles) {
    // Both classes run through the base pointer, and the loop deletes each one at its end.
    KivPrinterCodeMoveCommandBase* moves[] = {new KivPrinterCodeMoveCommand(0),
                                              new KivPrinterCodeMoveSequenceCommandFDM(0)};
    for (KivPrinterCodeMoveCommandBase* move : moves) {
        move->fSpeedData.fSpeed = 600.0f;
        move->fSpeedData.AddSpeedPoint(20.0f, 1200.0f);
        // Scaling halves the base speed and every speed point, but a point's position along the
        // path stays at 20.
        move->ScaleSpeed(0.5f);
        EXPECT_EQ(move->GetSpeed(), 300.0f);
        EXPECT_EQ(move->fSpeedData.fSpeedPoints[0].speed, 600.0f);
        EXPECT_EQ(move->fSpeedData.fSpeedPoints[0].position, 20.0f);

        move->fSpeedData.DiscretizeSpeedPoints();
        // Read before the second scaling, because discretising has replaced the point's speed with
        // a derived one. Halving a float is exact, so the comparison can be too.
        const float first = move->fSpeedData.fSpeedPoints[0].speed;
        move->ScaleSpeed(0.5f);
        EXPECT_EQ(move->fSpeedData.fSpeedPoints[0].speed, first * 0.5f);
        EXPECT_TRUE(move->fSpeedData.fDiscretized);
        delete move;
    }
}

#pragma once

#include <QtGlobal>
#include <vector>

namespace ledora {
class TDataModule2;

// Draws the next value of LEDORA_rno on UniQuery11 into LEDORA_rno1 (0 while drawing and after a
// failure). A NULL, a value of 0 or below, or one beyond 32 bits is a failed draw.
void LEDORA_sequence(TDataModule2& data);

// count values of LEDORA_rno in one statement on UniQuery11, ascending; the same checks as one draw.
std::vector<qint32> drawRecordNumbers(TDataModule2& data, int count);

// A drawn number that a price row already uses: the sequence stands behind the numbers in ledora and
// nothing may be written with it. The error names the highest number in use (read on UniQuery11).
class Error;
Error recordNumberInUse(TDataModule2& data, qint32 number);
} // namespace ledora

// The record number drawn last.
extern qint32 LEDORA_rno1;

// The BBS software profile of the store and list tests. List columns
// (1-based): 1-5 number, 7-8 type, 10-14 size, 16-22 to, 24-29 @bbs,
// 31-37 from, 39- title; the prompt "IK2XYZ-BBS>".
#pragma once

#include "core/config.h"

namespace kvt {

inline SoftwareProfile listTestProfile(int atBbsColumn = 24) {
  SoftwareProfile p;
  p.name = "FBB     ";
  p.typeColumn = 7;
  p.sizeColumn = 10;
  p.toColumn = 16;
  p.fromColumn = 31;
  p.atBbsColumn = atBbsColumn;
  p.titleColumn = 39;
  p.promptText = "IK2XYZ-BBS>";
  return p;
}

}  // namespace kvt

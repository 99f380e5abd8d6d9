/*
 * Types with a fixed fate are settled first; the deleted flag decides only what is left.
 */
#include "format/record_keeping.h"

namespace tab {

Keeping record_keeping(const RecordHeader& h, LoadMode mode) {
  const bool append = mode == LoadMode::kAppend;
  switch (h.type) {
    case kTypeViewpoint:
      return Keeping::kEmptied;
    case kTypeCategory:
      return append ? Keeping::kCategoryList : Keeping::kLeftOut;
    case kTypeNote:
    // With append, both fall through to the deleted test below.
    case kTypeData:
      if (!append) return Keeping::kLeftOut;
      break;
    default:
      break;
  }
  return h.deleted() ? Keeping::kLeftOut : Keeping::kCopied;
}

}  // namespace tab

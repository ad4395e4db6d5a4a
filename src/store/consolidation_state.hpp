// Run state of the consolidation analysis that both methods share: the coefficients of the column being
// solved and the drain records of one sublayer.
#pragma once

#include <cstdint>

#include "store/array.hpp"

namespace consol1d {

// Coefficients of consolidation of every sublayer of one column (a calculation point or a soil element) in
// every stage, made by the coefficient helper at the start of a solver call and released at its end.
struct CoefficientSet {
  Array<double, 2> CoefVertical;         // (sublayers, StageCount) cv of the sublayer's group
  Array<double, 2> CoefRadial;           // (sublayers, StageCount) ch of the sublayer's group
  Array<double, 2> DrainageLength;       // (sublayers, StageCount) vertical drainage path
  Array<double, 1> SublayerThickness;    // (sublayers) thickness, as of the last stage that set it
  Array<double, 1> GroupDrainThickness;  // (sublayers) group thickness, halved for drainage code 2
  Array<double, 1> GroupKh;              // (sublayers) thickness-weighted kh of the group's improved clay
  // cv and ch carried from one group, stage and call to the next (the point and the element variants each
  // keep their own pair).
  double CarriedCv = 0.0;
  double CarriedCh = 0.0;
  // Whether each carried value was set since the flags were last cleared, and whether it was read before
  // that: a column solved in parallel starts from a predicted pair that these flags let the caller check.
  bool CarriedCvSet = false;
  bool CarriedChSet = false;
  bool CarriedCvReadFirst = false;
  bool CarriedChReadFirst = false;
};

// Drain data of one sublayer: the Barron parameters read by the degree functions, the same layout for the
// three zones of composite ground, and the report record kept in the drain-factor store.
struct DrainRecords {
  Array<double, 1> DrainParams;       // (15)
  Array<double, 2> DrainParamsZoned;  // (15, 3)
  Array<double, 1> DrainReport;       // (15)
};

}  // namespace consol1d

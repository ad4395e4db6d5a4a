// The model store: every count, switch and array of one run, by the names the whole solver shares.
// main owns exactly one; a test builds a fresh one. Arrays are allocated by the step that fills them.
#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "store/array.hpp"
#include "store/consolidation_state.hpp"
#include "store/fixed_text.hpp"
#include "store/method1_state.hpp"
#include "store/method2_state.hpp"
#include "store/table_rows.hpp"

namespace consol1d {

using I1 = Array<std::int32_t, 1>;
using I2 = Array<std::int32_t, 2>;
using I3 = Array<std::int32_t, 3>;
using R1 = Array<double, 1>;
using R2 = Array<double, 2>;
using R3 = Array<double, 3>;

// Items of the input file that the analysis never reads (section tags, block tags, section names,
// head items, discarded integers). Kept so that tools can report them.
struct InputExtras {
  std::vector<std::int32_t> SectionTags;   // one per section, in file order
  std::vector<std::int32_t> BlockTags;     // every block tag, in file order
  std::vector<FixedText<9>> SectionNames;  // every section name, in file order
};

// In-memory stage-material store: one record of StageCount materials per sublayer, for the sublayers
// under the calculation points (unit A) and under the soil elements (unit B). Record number r of
// (entity e, sublayer j) is RecordsBefore(e) + j; Records(s, r) is the material in stage s.
struct StageMaterialStore {
  bool open = false;
  Array<std::int32_t, 2> RecordsA, RecordsB;              // (StageCount, record count)
  Array<std::int64_t, 1> RecordsBeforeA, RecordsBeforeB;  // (entity count) records of the earlier entities
};

// Work data of the load distribution kept across evaluations.
// Last value found by a polyline lookup, kept when a slice middle lies outside every segment. `set` and
// `read_first` tell, for a column whose loads are evaluated on a worker thread, whether a value was found
// there and whether the carried one was used before that.
struct CarriedLevel {
  double value = 0.0;
  bool set = false;
  bool read_first = false;
};

struct LoadWork {
  std::vector<double> SliceLeft;
  std::vector<double> SliceRight;
  std::int32_t SliceCount = 0;
  CarriedLevel LastUpper;
  CarriedLevel LastLower;
  CarriedLevel LastWater;
};

struct ModelStore {
  // ---- run control ----
  FixedText<256> InputPath;
  std::int32_t PathSplitPos = 0;
  std::int32_t InputUnit = 7;
  std::int32_t ResultFileHandle = 8;
  std::int32_t ScratchUnitA = 31;
  std::int32_t ScratchUnitB = 32;
  float CpuTimeStart = 0.0f;
  float CpuTimeEnd = 0.0f;
  // Threads that solve the calculation points and soil elements (1: one after another on the main thread).
  std::int32_t ThreadCount = 1;
  // Columns solved in parallel start from the carried cv, ch predicted by a sequential run of the coefficient
  // helper; false starts them from zeros instead (tests drive the check and the second solve that way).
  bool PredictCarryIn = true;
  // Columns solved a second time because they read a carried value other than the sequential run's.
  std::int64_t ColumnsSolvedAgain = 0;
  std::int64_t LoadColumnsEvaluatedAgain = 0;  // columns whose loads were evaluated again (parallel run)
  std::int32_t CurrentPoint = 0;
  std::int32_t CurrentLayer = 0;
  std::int32_t RepeatFlag = 0;
  // Stage schedule adjustment: the input start and end of every stage (rows 1-2 of StageTable, kept from
  // the first call) and the number of passes over the points so far.
  I2 InputStageTimes;  // (2, StageCount + 1)
  std::int32_t SchedulePass = 0;
  std::int64_t ResultFilePos = 0;
  std::int64_t ResultFilePosAfterHeader = 0;
  std::vector<unsigned char> CurveBytes;  // one curve's bytes on their way to the result file
  double TimeStep = 1.0;
  std::int32_t TimePointCount = 0;  // time_point_count(), set once when the analysis options are read
  FixedText<9> SectionName;
  // Console of the run (standard output unless the driver says otherwise): the solvers' warnings go here.
  std::ostream* Console = &std::cout;

  // ---- head and texts ----
  std::int32_t HeaderNumber = 0;
  FixedText<5> HeaderCode;
  FixedText<256> ResultBaseName;
  I1 HeaderInts;  // (3)
  FixedText<100> ModelTitle;

  // ---- nodes and edges ----
  std::int32_t NodeCount = 0;
  R1 NodeX, NodeY;
  std::int32_t EdgeCount = 0;
  I2 EdgeNodes;  // (2, EdgeCount)

  // ---- embankments ----
  std::int32_t EmbankmentCount = 0;
  I1 EmbankmentId, EmbankmentEdgeCount, EmbankmentMaterial;
  I2 EmbankmentEdges;  // (100, EmbankmentCount)

  // ---- calculation points ----
  std::int32_t CalcPointCount = 0;
  I1 CalcPointId;
  R1 CalcPointX;

  // ---- soil layers ----
  std::int32_t LayerCount = 0;
  I1 LayerId, LayerEdgeCount, LayerMaterial, LayerImprovement, LayerKind;
  I2 LayerEdges;  // (1000, LayerCount)

  // ---- surface loads (magnitudes sign-reversed) ----
  std::int32_t PointLoadCount = 0;
  R2 PointLoadGeom;  // (3, n): x, z, y
  R1 PointLoadValue;
  std::int32_t LineLoadCount = 0;
  R2 LineLoadGeom;  // (2, n): x, z
  R1 LineLoadValue;
  std::int32_t StripLoadCount = 0;
  R2 StripLoadGeom;   // (4, n): x1, z1, x2, z2
  R2 StripLoadValue;  // (2, n)
  std::int32_t RectLoadCount = 0;
  R2 RectLoadGeom;  // (5, n): x0, z, y0, Bx, Ly
  R1 RectLoadValue;

  // ---- construction stages ----
  std::int32_t StageCount = 0;
  I1 StageId;
  I2 StageTable;  // (3, StageCount + 1)
  R1 StageTargetDegree;
  I1 StageEmbCount;
  I2 StageEmbList;  // (EmbankmentCount, StageCount)
  I1 StagePointLoadCount;
  I2 StagePointLoadList;
  I1 StageLineLoadCount;
  I2 StageLineLoadList;
  I1 StageStripLoadCount;
  I2 StageStripLoadList;
  I1 StageRectLoadCount;
  I2 StageRectLoadList;
  I1 StageLayerCount;
  I2 StageLayerList;  // (LayerCount, StageCount)
  I1 StageReplaceCount;
  I2 StageReplaceLayer;                        // (LayerCount, StageCount)
  I3 StageReplaceA;                            // (2, LayerCount, StageCount)
  I3 StageReplaceB;                            // (2, LayerCount, StageCount)
  R2 StageLayerValue;                          // (LayerCount, StageCount)
  std::vector<std::int32_t> ReplaceDiscarded;  // record 4.7a first item, per stage (not used)

  // ---- materials ----
  std::int32_t MaterialCount = 0;
  I1 MaterialId;
  R2 MaterialTable;  // (21, MaterialCount)

  // ---- ground improvement ----
  std::int32_t ImprovementCount = 0;
  I1 ImprovementId;
  R2 ImprovementTable;      // (10, n)
  R2 ImprovementExtraA;     // (5, n)
  R2 ImprovementExtraB;     // (4, n)
  R1 ImprovementExtraC;     // (n)
  R2 ImprovementStageWork;  // (StageCount, n)

  // ---- curves ----
  std::int32_t CurveCountA = 0, CurveCountB = 0, CurveCountC = 0;
  I1 CurveLenA, CurveLenB, CurveLenC;
  R3 CurveA, CurveB, CurveC;  // (2, longest, count)

  // ---- analysis options ----
  std::int32_t PointAnalysisOn = 0;
  std::int32_t ElementAnalysisOn = 0;
  std::int32_t TrafficOn = 0;
  std::int32_t MethodSwitch = 0;
  double AnalysisDuration = 0.0;
  std::int32_t ControlPoint = 0;
  double OptionRealA = 0.0, OptionRealB = 0.0;
  std::int32_t DepthReference = 0;
  std::int32_t IntegrationRule = 0;
  I1 CalcOption;  // (0:8)

  // ---- water table, constants, units ----
  std::int32_t WaterTablePointCount = 0;
  R2 WaterTable;  // (2, n)
  R1 WaterLevelAtPoint;
  R1 WaterLevelAtLayer;
  double MiscRealA = 0.0;
  std::int32_t MiscIntA = 0;
  double WaterUnitWeight = 0.0;
  std::int32_t UnitCodeA = 0, UnitCodeB = 0, TimeUnitCode = 0;

  // ---- traffic (read and kept, used by no computation) ----
  std::int32_t TrafficKind = 0;
  R1 TrafficK1A, TrafficK1B, TrafficK1C;
  R1 TrafficK2A, TrafficK2B, TrafficK2C;
  R1 TrafficK3;

  InputExtras Extras;

  // ---- derived geometry ----
  I1 SublayerCount;
  R3 SublayerElevation;  // (2, LayerCount, CalcPointCount)
  I2 SublayerLayer, SublayerMaterial, SublayerImprovement;
  R1 LayerX;
  I1 ElementSublayerCount;
  R3 ElementSublayerElevation;  // (2, LayerCount, LayerCount)
  I2 ElementSublayerLayer, ElementSublayerMaterial, ElementSublayerImprovement;

  I1 EmbankmentUpperCount, EmbankmentLowerCount;
  I2 EmbankmentUpperNodes, EmbankmentLowerNodes;  // (EdgeCount, EmbankmentCount)
  I1 LayerUpperCount, LayerLowerCount;
  I2 LayerUpperNodes, LayerLowerNodes;  // (EdgeCount, LayerCount)

  // Work arrays of the column scan (per vertical line).
  R1 EdgeYAtX;
  I1 EdgeCrosses;
  std::int32_t ColumnCount = 0;
  I1 ColumnEntity;
  R2 ColumnTopBottom;

  // ---- loads at calculation points ----
  I1 EmbAtPointCount;
  I2 EmbAtPointId;         // (EmbankmentCount, CalcPointCount)
  R3 EmbAtPointTopBottom;  // (2, EmbankmentCount, CalcPointCount)
  I1 PointLoadAtPointCount;
  I2 PointLoadAtPointId;
  R2 PointLoadAtPointValue;
  I1 LineLoadAtPointCount;
  I2 LineLoadAtPointId;
  R2 LineLoadAtPointValue;
  I1 StripLoadAtPointCount;
  I2 StripLoadAtPointId;
  R2 StripLoadAtPointValue;
  I1 RectLoadAtPointCount;
  I2 RectLoadAtPointId;
  R2 RectLoadAtPointValue;

  I2 StageEmbAtPointCount;  // (StageCount, CalcPointCount)
  I3 StageEmbAtPointId;     // (EmbankmentCount, StageCount, CalcPointCount)
  R3 StageEmbAtPointThickness;
  I2 StagePointLoadAtPointCount;
  I3 StagePointLoadAtPointId;
  R3 StagePointLoadAtPointValue;
  I2 StageLineLoadAtPointCount;
  I3 StageLineLoadAtPointId;
  R3 StageLineLoadAtPointValue;
  I2 StageStripLoadAtPointCount;
  I3 StageStripLoadAtPointId;
  R3 StageStripLoadAtPointValue;
  I2 StageRectLoadAtPointCount;
  I3 StageRectLoadAtPointId;
  R3 StageRectLoadAtPointValue;

  // ---- stage materials ----
  StageMaterialStore StageMaterials;

  // ---- load distribution ----
  LoadWork Loads;
  R2 InitialStress;                                         // (LayerCount, CalcPointCount)
  R3 StressTotal, StartStress, StressIncrement, CumStress;  // (StageCount, LayerCount, CalcPointCount)
  R2 ElementInitialStress;                                  // (LayerCount, LayerCount)
  R3 ElementStressTotal, ElementStartStress, ElementStressIncrement, ElementCumStress;
  std::int32_t RemovalStageCount = 0;
  I1 RemovalSourceStage;

  // ---- compressibility tables ----
  R3 VoidRatioAtStart, VoidRatioAtEnd, StageMv, StageCurveCoef;
  R3 ElementVoidRatioAtStart, ElementVoidRatioAtEnd, ElementStageMv, ElementStageCurveCoef;

  // ---- coefficients of consolidation of the column being solved ----
  CoefficientSet Coefficients;         // calculation point
  CoefficientSet ElementCoefficients;  // soil element

  // ---- run state of the two methods ----
  Method1State Method1;
  Method2State Method2;

  // ---- settlement results ----
  R3 FinalSettlementByStage, CumFinalSettlementByStage;  // (StageCount, LayerCount, CalcPointCount)
  R2 SecondarySettlement;                                // (LayerCount, CalcPointCount)
  R1 TimeAxis;                                           // (TimePointCount)
  R3 DrainFactorStore;                                   // (15, LayerCount, CalcPointCount)
  R3 ElementFinalSettlementByStage, ElementCumFinalSettlementByStage;
  R2 ElementSecondarySettlement;
  R3 ElementDrainFactorStore;  // (15, LayerCount, LayerCount)
  R1 ElementStageTime;         // (StageCount)
  R2 ElementStageDegree;       // (StageCount, LayerCount)
  R2 ElementCuByStage, ElementPhiByStage;
  R1 ElementCuBase, ElementPhiFirst;
  R2 PileSummary;  // (5, ImprovementCount)
};

// Number of time points of the analysis: one every TimeStep days from day 0 to the last step within
// AnalysisDuration. The reader stores it in TimePointCount, which everything after reading uses.
inline std::int32_t time_point_count(const ModelStore& store) {
  return static_cast<std::int32_t>(std::trunc(store.AnalysisDuration / store.TimeStep)) + 1;
}

// Whether stage s removes load (see removes_load).
inline bool is_removal_stage(const ModelStore& store, std::int32_t s) {
  return removes_load(store.StageTable(StageRow::Code, s));
}

}  // namespace consol1d

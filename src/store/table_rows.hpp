// Names of the rows of the packed tables and of the slots of the drain and pile records. The tables keep
// their own names (MaterialTable, StageTable, ...); every read names its row here, so a row number appears in
// this file only. Rows are 1-based like the tables; CalcOption counts from 0.
#pragma once

#include <cstdint>

namespace consol1d {

// MaterialTable(row, m). Integer properties are stored as reals.
struct MaterialRow {
  enum : std::int32_t {
    SoilType = 1,          // 1 clay, 2 sand
    SettlementMethod = 2,  // 0 none; clay 1 compression indices, 2 void-ratio curve, 3 mv; sand 1 N value, 2 table
    Cc = 3,                // compression index
    Cr = 4,                // recompression index
    NValue = 5,
    Pc = 6,        // preconsolidation stress (0: OCR times the initial stress)
    Ocr = 7,       // over-consolidation ratio
    Drainage = 8,  // drainage code of clay: 1 and 2 join groups of their own code; 2 drains one face
    CurveA = 9,    // curve numbers in curve sets A (e-log p), B (mv), C (coefficient of consolidation); 0 none
    CurveB = 10,
    CurveC = 11,
    Cs = 12,             // swelling index of the rebound
    StrengthRatio = 13,  // strength gained per unit of consolidated effective stress
    SecondaryCoefficient = 14,
    SecondaryTimeRatio = 15,
    Rate = 16,  // a rate per second turned per day on reading; read by no computation
    Kh = 17,    // horizontal permeability, per day after reading
    UnitWeightMoist = 18,
    UnitWeightSaturated = 19,
    Cu0 = 20,   // initial undrained strength
    Phi0 = 21,  // initial friction angle
    Count = 21,
  };
};

// The member name of each material row in the readable model of consol1d-model, whose material record
// lists the rows in this order.
struct RowMember {
  std::int32_t row;
  const char* member;
};
inline constexpr RowMember kMaterialMembers[] = {
    {MaterialRow::SoilType, "soil_type"},
    {MaterialRow::SettlementMethod, "settlement_method"},
    {MaterialRow::Cc, "cc"},
    {MaterialRow::Cr, "cr"},
    {MaterialRow::NValue, "n_value"},
    {MaterialRow::Pc, "pc"},
    {MaterialRow::Ocr, "ocr"},
    {MaterialRow::Drainage, "drainage"},
    {MaterialRow::CurveA, "curve_a"},
    {MaterialRow::CurveB, "curve_b"},
    {MaterialRow::CurveC, "curve_c"},
    {MaterialRow::Cs, "cs"},
    {MaterialRow::StrengthRatio, "strength_ratio"},
    {MaterialRow::SecondaryCoefficient, "secondary_coefficient"},
    {MaterialRow::SecondaryTimeRatio, "secondary_time_ratio"},
    {MaterialRow::Rate, "row16"},
    {MaterialRow::Kh, "kh"},
    {MaterialRow::UnitWeightMoist, "unit_weight_moist"},
    {MaterialRow::UnitWeightSaturated, "unit_weight_saturated"},
    {MaterialRow::Cu0, "cu0"},
    {MaterialRow::Phi0, "phi0"},
};
// The member name of material row `row`; nullptr for a number that is no row.
constexpr const char* material_member(std::int32_t row) {
  for (const RowMember& m : kMaterialMembers)
    if (m.row == row) return m.member;
  return nullptr;
}

// ImprovementTable(row, i). Integer properties are stored as reals.
struct ImprovementRow {
  enum : std::int32_t {
    Kind = 1,         // 3 sand compaction piles, 6 gravel compaction piles, 4 zoned drains, other values drains
    DrainMethod = 2,  // drain-factor method 1..4 (0 or other values: no drain factor)
    SmearWell = 3,    // 1 well resistance, 2 smear, 3 both
    Pattern = 4,      // 1 square, 2 triangular
    Spacing = 5,
    Diameter = 6,
    Kw = 7,         // permeability of the drain, per day after reading
    CvChRatio = 8,  // cv / ch of the improved clay
    SmearDiameter = 9,
    KhKsRatio = 10,  // kh / ks of the smear zone
    Count = 10,
  };
};

// Equivalent diameter of the zone of influence of drains at spacing s: 1.128 s on a square grid (pattern 1:
// the circle of the grid square's area), 1.05 s on a triangular grid (every other pattern).
inline double equivalent_diameter(double pattern, double spacing) { return (pattern == 1.0 ? 1.128 : 1.05) * spacing; }

// Improvement kinds that are compaction piles (their stresses and strengths are shared with the soil).
inline bool is_compaction_pile_kind(std::int32_t kind) { return kind == 3 || kind == 6; }
constexpr std::int32_t kZonedDrainKind = 4;

// ImprovementExtraA(row, i) (sand compaction piles, kind 3) and ImprovementExtraB(row, i) (gravel compaction
// piles, kind 6): the first two rows mean the same in both.
struct PileRow {
  enum : std::int32_t {
    ConcentrationRatio = 1,  // stress concentration ratio n of pile over soil
    FrictionAngle = 2,       // friction angle of the pile material, degrees
    Extra3 = 3,              // read by no computation
    Extra4 = 4,              // read by no computation
    CompositeStrength = 5,   // ImprovementExtraA only: 1 composite strength of soil and piles
    CountA = 5,
    CountB = 4,
  };
};

// StageTable(row, s) and the kept input times InputStageTimes(row, s) (rows Start and End).
struct StageRow {
  enum : std::int32_t {
    Start = 1,  // start day of the construction period
    End = 2,    // end day
    Code = 3,   // greater than 0 loading, less than 0 removal, 0 neither
    Count = 3,
    TimesCount = 2,
  };
};

// CalcOption(i), i = 0..8.
struct CalcOpt {
  enum : std::int32_t {
    CombineDegrees = 0,        // 2: loading stages combine the radial and the vertical degree
    CoefficientMode = 1,       // group cv, ch: 1 means over the clay, 2 the first member's, else the last's
    JoinNonConsolidating = 2,  // other than 0: non-consolidating clay joins a consolidating group
    CompositeGround = 3,       // 1: zoned drain data and stress reduction for compaction piles
    SecondaryCompression = 4,  // 1: secondary compression after the last stage
    StressFill = 5,            // 0: the load distribution fills CumStress and StressIncrement
    LayerLoads = 6,            // 0: layer loads count 0 and are not paired
    NLimitClay = 7,            // N value above which clay does not consolidate
    NLimitSand = 8,            // the same for sand
    Last = 8,
  };
};

// Slots of a 15-value drain parameter record (DrainParams, a column of DrainParamsZoned). Slot 1 is the
// sublayer thickness for every method; the others depend on the drain-factor method.
struct DrainSlot {
  enum : std::int32_t {
    Thickness = 1,
    // method 1: ideal drain
    M1De = 2,
    M1F = 3,
    // method 2: smear and well resistance as separate terms
    M2Depth = 2,  // depth of evaluation: the middle of the drain length
    M2Length = 3,
    M2Kh = 4,
    M2De = 5,
    M2Fn = 6,
    M2Smear = 7,
    M2Well = 8,
    M2F = 9,
    // method 3: well resistance by drain length
    M3Length = 2,
    M3De = 3,
    M3Fn = 4,
    M3Kh = 5,
    M3Well = 6,
    M3F = 7,
    // method 4: smear through an equivalent spacing ratio
    M4Length = 2,
    M4De = 3,
    M4Kh = 4,
    M4Fne = 5,
    M4Well = 6,
    M4F = 7,
    ZoneWeight = 15,  // composite ground: weight of the zone in the zoned mean
    Count = 15,
  };
};

// Slots of the 15-value drain report record (DrainReport, DrainFactorStore(slot, j, p)); the result file
// keeps the first seven.
struct DrainReportSlot {
  enum : std::int32_t {
    De = 1,            // equivalent diameter of the zone of influence
    Dw = 2,            // drain diameter
    SpacingRatio = 3,  // n = De / dw (method 4: with the smear zone folded in)
    Fn = 4,            // F(n) where the method uses it, else 0
    Smear = 5,         // smear term
    Well = 6,          // well-resistance term
    Total = 7,         // the factor the degree uses (methods 2 to 4)
    Count = 15,
    Written = 7,
  };
};

// PileSummary(row, i) of a compaction-pile set with composite strength; the result file keeps three rows.
struct PileSummaryRow {
  enum : std::int32_t {
    AreaRatio = 1,   // replacement area ratio as
    SoilFactor = 2,  // stress factor of the soil between the piles
    PileFactor = 3,  // stress factor of the pile
    Spare4 = 4,      // kept zero
    Spare5 = 5,      // kept zero
    Count = 5,
    Written = 3,
  };
};

// The stage code StageTable(StageRow::Code, s): above 0 the stage places load, below 0 it removes the load
// (unloading, a removal stage), 0 neither.
inline bool places_load(std::int32_t stage_code) { return stage_code > 0; }
inline bool removes_load(std::int32_t stage_code) { return stage_code < 0; }

// Soil types of MaterialRow::SoilType.
constexpr std::int32_t kClay = 1;
constexpr std::int32_t kSand = 2;

}  // namespace consol1d

// Embankments and surface loads acting on each calculation point's vertical line, and which of them
// are active in each construction stage. Only the construction-stage output reads these lists.
#include "geometry/loads_at_point.hpp"

#include <initializer_list>

#include "geometry/geometry.hpp"

namespace consol1d {

namespace {

// The per-point list of one load family and its per-stage activity lists.
struct LoadFamily {
  I1& count;                 // (CalcPointCount)
  I2& id;                    // (N, CalcPointCount)
  I2& stageCount;            // (StageCount, CalcPointCount)
  I3& stageId;               // (N, StageCount, CalcPointCount)
  R3& stageSize;             // (N, StageCount, CalcPointCount)
  const I1& stageListCount;  // (StageCount) entries the stage lists for this family
  const I2& stageList;       // (N, StageCount)
};

void allocate_family(const ModelStore& s, LoadFamily f, std::int32_t n) {
  f.count.allocate(s.CalcPointCount);
  f.id.allocate(n, s.CalcPointCount);
  f.stageCount.allocate(s.StageCount, s.CalcPointCount);
  f.stageId.allocate(n, s.StageCount, s.CalcPointCount);
  f.stageSize.allocate(n, s.StageCount, s.CalcPointCount);
}

void allocate_lists(ModelStore& s, LoadFamily emb, LoadFamily pt, LoadFamily line, LoadFamily strip, LoadFamily rect) {
  allocate_family(s, emb, s.EmbankmentCount);
  s.EmbAtPointTopBottom.allocate(2, s.EmbankmentCount, s.CalcPointCount);
  allocate_family(s, pt, s.PointLoadCount);
  s.PointLoadAtPointValue.allocate(s.PointLoadCount, s.CalcPointCount);
  allocate_family(s, line, s.LineLoadCount);
  s.LineLoadAtPointValue.allocate(s.LineLoadCount, s.CalcPointCount);
  allocate_family(s, strip, s.StripLoadCount);
  s.StripLoadAtPointValue.allocate(s.StripLoadCount, s.CalcPointCount);
  allocate_family(s, rect, s.RectLoadCount);
  s.RectLoadAtPointValue.allocate(s.RectLoadCount, s.CalcPointCount);
}

bool stage_lists(const LoadFamily& f, std::int32_t t, std::int32_t n) {
  for (std::int32_t k = 1; k <= f.stageListCount(t); ++k) {
    if (f.stageList(k, t) == n) return true;
  }
  return false;
}

// Entry n of the point's list is active in stage s while the codes of the stages up to s that list
// it sum to more than zero: placed by a loading stage, taken off by an unloading stage.
void list_active_by_stage(const ModelStore& s, LoadFamily f, std::int32_t p, std::int32_t n, double size) {
  std::int64_t codeSum = 0;
  for (std::int32_t st = 1; st <= s.StageCount; ++st) {
    if (stage_lists(f, st, n)) codeSum += s.StageTable(StageRow::Code, st);
    if (codeSum <= 0) continue;
    const std::int32_t at = ++f.stageCount(st, p);
    f.stageId(at, st, p) = n;
    f.stageSize(at, st, p) = size;
  }
}

// The stage lists of point p start empty, so listing a point again rebuilds them.
void clear_stage_lists(const ModelStore& s, LoadFamily f, std::int32_t p) {
  for (std::int32_t st = 1; st <= s.StageCount; ++st) f.stageCount(st, p) = 0;
}

void append(LoadFamily f, R2& value, std::int32_t p, std::int32_t k, double v) {
  const std::int32_t at = ++f.count(p);
  f.id(at, p) = k;
  value(at, p) = v;
}

void list_embankments(ModelStore& s, LoadFamily f, std::int32_t p, double x) {
  compute_edge_crossings(s, x);
  column_scan(s, kScanEmbankments, s.EmbankmentCount, x);
  f.count(p) = s.ColumnCount;
  for (std::int32_t j = 1; j <= s.ColumnCount; ++j) {
    f.id(j, p) = s.ColumnEntity(j);
    s.EmbAtPointTopBottom(1, j, p) = s.ColumnTopBottom(1, j);
    s.EmbAtPointTopBottom(2, j, p) = s.ColumnTopBottom(2, j);
  }
}

// Surface loads standing on the line x, in load-number order. Point and line loads count only at
// exactly their own x; a strip or rectangle spans (left end, right end].
void list_surface_loads(ModelStore& s, LoadFamily pt, LoadFamily line, LoadFamily strip, LoadFamily rect,
                        std::int32_t p, double x) {
  pt.count(p) = 0;
  for (std::int32_t k = 1; k <= s.PointLoadCount; ++k) {
    if (s.PointLoadGeom(1, k) == x) append(pt, s.PointLoadAtPointValue, p, k, s.PointLoadValue(k));
  }
  line.count(p) = 0;
  for (std::int32_t k = 1; k <= s.LineLoadCount; ++k) {
    if (s.LineLoadGeom(1, k) == x) append(line, s.LineLoadAtPointValue, p, k, s.LineLoadValue(k));
  }
  strip.count(p) = 0;
  for (std::int32_t k = 1; k <= s.StripLoadCount; ++k) {
    const double x1 = s.StripLoadGeom(1, k), x2 = s.StripLoadGeom(3, k);
    if (!(x > x1 && x2 >= x)) continue;
    const double q1 = s.StripLoadValue(1, k), q2 = s.StripLoadValue(2, k);
    append(strip, s.StripLoadAtPointValue, p, k, q1 + (q2 - q1) * (x - x1) / (x2 - x1));
  }
  rect.count(p) = 0;
  for (std::int32_t k = 1; k <= s.RectLoadCount; ++k) {
    const double x0 = s.RectLoadGeom(1, k);
    if (x > x0 && x0 + s.RectLoadGeom(4, k) >= x) append(rect, s.RectLoadAtPointValue, p, k, s.RectLoadValue(k));
  }
}

}  // namespace

void list_loads_at_point(ModelStore& store, std::int32_t p, double x) {
  ModelStore& s = store;
  LoadFamily emb{s.EmbAtPointCount,          s.EmbAtPointId,  s.StageEmbAtPointCount, s.StageEmbAtPointId,
                 s.StageEmbAtPointThickness, s.StageEmbCount, s.StageEmbList};
  LoadFamily pt{s.PointLoadAtPointCount,   s.PointLoadAtPointId,         s.StagePointLoadAtPointCount,
                s.StagePointLoadAtPointId, s.StagePointLoadAtPointValue, s.StagePointLoadCount,
                s.StagePointLoadList};
  LoadFamily line{s.LineLoadAtPointCount,   s.LineLoadAtPointId,         s.StageLineLoadAtPointCount,
                  s.StageLineLoadAtPointId, s.StageLineLoadAtPointValue, s.StageLineLoadCount,
                  s.StageLineLoadList};
  LoadFamily strip{s.StripLoadAtPointCount,   s.StripLoadAtPointId,         s.StageStripLoadAtPointCount,
                   s.StageStripLoadAtPointId, s.StageStripLoadAtPointValue, s.StageStripLoadCount,
                   s.StageStripLoadList};
  LoadFamily rect{s.RectLoadAtPointCount,   s.RectLoadAtPointId,         s.StageRectLoadAtPointCount,
                  s.StageRectLoadAtPointId, s.StageRectLoadAtPointValue, s.StageRectLoadCount,
                  s.StageRectLoadList};
  // The lists of all points are allocated, zero-filled, on the first call; later calls keep the
  // lists of the other points.
  if (!s.EmbAtPointCount.allocated()) allocate_lists(s, emb, pt, line, strip, rect);
  for (const LoadFamily& f : {emb, pt, line, strip, rect}) clear_stage_lists(s, f, p);

  list_embankments(s, emb, p, x);
  list_surface_loads(s, pt, line, strip, rect, p, x);

  for (std::int32_t j = 1; j <= s.EmbAtPointCount(p); ++j) {
    const double thickness = s.EmbAtPointTopBottom(1, j, p) - s.EmbAtPointTopBottom(2, j, p);
    list_active_by_stage(s, emb, p, s.EmbAtPointId(j, p), thickness);
  }
  const auto by_stage = [&](LoadFamily f, const R2& value) {
    for (std::int32_t j = 1; j <= f.count(p); ++j) list_active_by_stage(s, f, p, f.id(j, p), value(j, p));
  };
  by_stage(pt, s.PointLoadAtPointValue);
  by_stage(line, s.LineLoadAtPointValue);
  by_stage(strip, s.StripLoadAtPointValue);
  by_stage(rect, s.RectLoadAtPointValue);
}

}  // namespace consol1d

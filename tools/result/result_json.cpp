// JSON of everything a result file holds, grouped by calculation point, soil element and stage.
#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

using json = nlohmann::ordered_json;

// A negative offset marks a position that does not apply and becomes null, so a reader cannot take
// it for a byte position; offset 0 is still written as a number.
json layout_json(const ResultLayout& layout) {
  auto at = [](std::int64_t offset) { return offset < 0 ? json(nullptr) : json(offset); };
  return {{"point_curves", at(layout.PointCurvesAt)},
          {"point_results", at(layout.PointResultsAt)},
          {"element_curves", at(layout.ElementCurvesAt)},
          {"element_results", at(layout.ElementResultsAt)},
          {"stage_block", at(layout.StageBlockAt)},
          {"closing_tag", at(layout.ClosingTagAt)},
          {"end", at(layout.End)}};
}

// Stage-indexed values of one column of an (S, rows) array.
json by_stage(const Array<double, 2>& a, std::int32_t stages, std::int64_t row) {
  json values = json::array();
  for (std::int32_t s = 1; s <= stages; ++s) values.push_back(a(s, row));
  return values;
}

// The index c picks the quantity (1 settlement, 2 ratio_active_stage, 3 ratio_last_stage) and k
// the stage whose slice is read, both counted from 1. The JSON array counts from 0, so its
// position i - 1 holds time index i.
json curve(const ResultFile& f, std::int32_t c, std::int32_t k, std::int64_t row) {
  json values = json::array();
  for (std::int32_t i = 1; i <= f.Model.TimePointCount; ++i) values.push_back(f.PointCurves(i, c, k, row));
  return values;
}

// Element curves have no stage dimension, so c and the row are enough: c is 1 for settlement and 2
// for the ratio.
json element_curve(const ResultFile& f, std::int32_t c, std::int64_t row) {
  json values = json::array();
  for (std::int32_t i = 1; i <= f.Model.TimePointCount; ++i) values.push_back(f.ElementCurves(i, c, row));
  return values;
}

// Copies the whole array by its own extent rather than by a count from the model; entry k lands at
// JSON position k - 1.
json ids(const Array<std::int32_t, 1>& a) {
  json values = json::array();
  for (std::int64_t k = 1; k <= a.extent(1); ++k) values.push_back(a(k));
  return values;
}

json file_json(const ResultFile& f) {
  json file = {{"size", f.FileSize},
               {"complete", f.Complete},
               {"result_file_pos_after_header", f.ResultFilePosAfterHeader},
               {"ambiguous", f.ambiguous()},
               {"trailing_bytes", f.TrailingBytes}};
  // The keys depend on the outcome: an incomplete file gets the problem text, a complete one gets
  // its blocks and the chosen layout instead. Consumers should test "complete" before they look
  // for either.
  if (!f.Complete) file["problem"] = f.Problem;
  if (f.Complete) {
    file["blocks"] = {{"point_curves", f.Layout.Blocks.PointCurves},
                      {"point_results", f.Layout.Blocks.PointResults},
                      {"element_curves", f.Layout.Blocks.ElementCurves},
                      {"element_results", f.Layout.Blocks.ElementResults}};
    file["layout"] = layout_json(f.Layout);
  }
  // Created as an empty array first, so the key is present even when no candidate layout fits. It
  // is written for incomplete files too.
  file["fitting_layouts"] = json::array();
  for (const ResultLayout& c : f.Candidates) file["fitting_layouts"].push_back(layout_json(c));
  return file;
}

// The inner braces around the two reserved words become a JSON array, because the JSON library
// builds an object only from pairs that begin with a string.
json header_json(const ResultHeader& h) {
  return {{"unit_code_a", h.UnitCodeA},
          {"unit_code_b", h.UnitCodeB},
          {"time_unit_code", h.TimeUnitCode},
          {"reserved_words", {h.Reserved8, h.Reserved20}},
          {"reserved_area_zero", h.ReservedAreaZero}};
}

// Needs only the model part of the file, so to_json can call it for an incomplete file as well.
// Ids are written beside the running numbers because the other sections refer to points, layers
// and stages by running number, counted from 1.
json model_json(const ResultModel& m) {
  json model;
  model["counts"] = {{"stages", m.StageCount},
                     {"time_points", m.TimePointCount},
                     {"calc_points", m.CalcPointCount},
                     {"layers", m.LayerCount},
                     {"embankments", m.EmbankmentCount},
                     {"materials", m.MaterialCount},
                     {"improvements", m.ImprovementCount}};
  // The first push_back turns the missing member into an array, so "stages" is absent when the
  // count is zero. The same holds for "calc_points", "layers" and "materials" below, while the two
  // id lists at the end are written even when empty.
  for (std::int32_t s = 1; s <= m.StageCount; ++s) {
    model["stages"].push_back({{"stage", s},
                               {"id", m.StageId(s)},
                               {"start_day", m.StageTable(StageRow::Start, s)},
                               {"end_day", m.StageTable(StageRow::End, s)},
                               {"code", m.StageTable(StageRow::Code, s)}});
  }
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    json sublayers = json::array();
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      // Sublayers of all points are stored one after another; point_row turns the pair (p, j) into
      // the row shared by the geometry here and by the stresses, settlements and curves of the
      // point results. In the elevation arrays, first index 1 is the top and 2 the bottom.
      const std::int64_t row = m.point_row(p, j);
      sublayers.push_back({{"sublayer", j},
                           {"top", m.SublayerElevation(1, row)},
                           {"bottom", m.SublayerElevation(2, row)},
                           {"layer", m.SublayerLayer(row)}});
    }
    model["calc_points"].push_back({{"point", p}, {"id", m.CalcPointId(p)}, {"sublayers", sublayers}});
  }
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    json sublayers = json::array();
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      // Element sublayers have a row numbering of their own. A row from element_row belongs with
      // the Element arrays only and must not be mixed with one from point_row.
      const std::int64_t row = m.element_row(l, i);
      sublayers.push_back({{"sublayer", i},
                           {"top", m.ElementSublayerElevation(1, row)},
                           {"bottom", m.ElementSublayerElevation(2, row)},
                           {"layer", m.ElementSublayerLayer(row)}});
    }
    model["layers"].push_back({{"layer", l},
                               {"id", m.LayerId(l)},
                               {"improvement_id", m.LayerImprovementId(l)},
                               {"element_sublayers", sublayers}});
  }
  for (std::int32_t k = 1; k <= m.MaterialCount; ++k) {
    model["materials"].push_back({{"material", k},
                                  {"id", m.MaterialId(k)},
                                  {"cu_initial", m.MaterialCuInitial(k)},
                                  {"phi_initial", m.MaterialPhiInitial(k)}});
  }
  model["embankment_ids"] = ids(m.EmbankmentId);
  model["improvement_ids"] = ids(m.ImprovementId);
  return model;
}

// Walks points and sublayers in the same order as model_json, so "point" and "sublayer" numbers
// match between the two sections. The caller checks that the block of point results is present;
// the curves are checked here because they are a separate block.
json point_results_json(const ResultFile& f, bool with_curves) {
  const ResultModel& m = f.Model;
  const ResultPointResults& r = f.PointResults;
  json points = json::array();
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    json sublayers = json::array();
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      const std::int64_t row = m.point_row(p, j);
      json sub = {{"sublayer", j},
                  {"initial_stress", r.InitialStress(row)},
                  {"stress_total", by_stage(r.StressTotal, m.StageCount, row)},
                  {"cum_stress", by_stage(r.CumStress, m.StageCount, row)},
                  {"cum_final_settlement_by_stage", by_stage(r.CumFinalSettlementByStage, m.StageCount, row)}};
      // Curves need both the caller's wish and the block in the file. If either is missing the key
      // "curves" is left out rather than written empty.
      if (with_curves && f.Layout.Blocks.PointCurves) {
        // Each stage has a full set of three curves over all time points, so this part grows with
        // stages times time points: 5 stages and 1000 time points give 15000 values for each
        // sublayer.
        for (std::int32_t k = 1; k <= m.StageCount; ++k) {
          sub["curves"].push_back({{"stage", k},
                                   {"settlement", curve(f, 1, k, row)},
                                   {"ratio_active_stage", curve(f, 2, k, row)},
                                   {"ratio_last_stage", curve(f, 3, k, row)}});
        }
      }
      sublayers.push_back(sub);
    }
    points.push_back({{"point", p}, {"sublayers", sublayers}});
  }
  return points;
}

// Mirrors point_results_json with layers in place of points: soil element l is the one of layer l.
// Stresses and settlements are held for each sublayer, strengths and degrees once for the element.
json element_results_json(const ResultFile& f, bool with_curves) {
  const ResultModel& m = f.Model;
  const ResultElementResults& r = f.ElementResults;
  json elements = json::array();
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    json sublayers = json::array();
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      const std::int64_t row = m.element_row(l, i);
      json sub = {{"sublayer", i},
                  {"initial_stress", r.ElementInitialStress(row)},
                  {"stress_total", by_stage(r.ElementStressTotal, m.StageCount, row)},
                  {"cum_stress", by_stage(r.ElementCumStress, m.StageCount, row)},
                  {"cum_final_settlement_by_stage", by_stage(r.ElementCumFinalSettlementByStage, m.StageCount, row)}};
      // One pair of curves for each sublayer with no stage level, so "curves" is an object here
      // but an array of stages in the point results.
      if (with_curves && f.Layout.Blocks.ElementCurves) {
        sub["curves"] = {{"settlement", element_curve(f, 1, row)}, {"ratio", element_curve(f, 2, row)}};
      }
      sublayers.push_back(sub);
    }
    // The stage arrays of the element are indexed (stage, element), so by_stage receives l where
    // the sublayer arrays above take a row.
    elements.push_back({{"element", l},
                        {"cu_base", r.ElementCuBase(l)},
                        {"phi_first", r.ElementPhiFirst(l)},
                        {"cu_by_stage", by_stage(r.ElementCuByStage, m.StageCount, l)},
                        {"phi_by_stage", by_stage(r.ElementPhiByStage, m.StageCount, l)},
                        {"stage_degree", by_stage(r.ElementStageDegree, m.StageCount, l)},
                        {"sublayers", sublayers}});
  }
  return elements;
}

// Id and Value hold parallel lists for stage s and point p; entry e of one belongs to entry e of
// the other, and the length is taken from Id. The key of the second value comes from the caller
// because it is a thickness for embankments and a load value for the rest. No entries give an
// empty array.
json stage_list_json(const ResultStageList& list, std::int32_t s, std::int32_t p, const char* size_name) {
  json entries = json::array();
  const auto& numbers = list.Id(s, p);
  const auto& sizes = list.Value(s, p);
  for (std::size_t e = 0; e < numbers.size(); ++e) entries.push_back({{"number", numbers[e]}, {size_name, sizes[e]}});
  return entries;
}

// Stops at DrainReportSlot::Written, the slots this tool reports; the same helper serves the point
// store and the element store, each with its own row numbering.
json drain_factors(const Array<double, 2>& a, std::int64_t row) {
  json values = json::array();
  for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k) values.push_back(a(k, row));
  return values;
}

// Combines three index schemes: sublayer rows for points, sublayer rows for elements, and the
// improvement number for the pile summary. Call it only for a complete file, as to_json does.
json stage_block_json(const ResultFile& f) {
  const ResultModel& m = f.Model;
  const ResultStageBlock& b = f.Stages;
  json block;
  block["start_days"] = ids(b.StageStartDay);
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    // Both lists are set up empty so that a point without sublayers or stages still has the two
    // keys. The outer "points", "elements" and "pile_summary" appear only once something has been
    // pushed.
    json point = {{"point", p}, {"sublayers", json::array()}, {"stages", json::array()}};
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      const std::int64_t row = m.point_row(p, j);
      point["sublayers"].push_back({{"sublayer", j},
                                    {"drain_factors", drain_factors(b.DrainFactorStore, row)},
                                    {"secondary_settlement", b.SecondarySettlement(row)}});
    }
    // The load lists are looked up by (stage, point) and not by sublayer, which is why they sit
    // beside the sublayers instead of inside them.
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      point["stages"].push_back({{"stage", s},
                                 {"embankments", stage_list_json(b.Embankments, s, p, "thickness")},
                                 {"point_loads", stage_list_json(b.PointLoads, s, p, "value")},
                                 {"line_loads", stage_list_json(b.LineLoads, s, p, "value")},
                                 {"strip_loads", stage_list_json(b.StripLoads, s, p, "value")},
                                 {"rect_loads", stage_list_json(b.RectLoads, s, p, "value")}});
    }
    block["points"].push_back(point);
  }
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    json sublayers = json::array();
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      sublayers.push_back(
          {{"sublayer", i}, {"drain_factors", drain_factors(b.ElementDrainFactorStore, m.element_row(l, i))}});
    }
    block["elements"].push_back({{"element", l}, {"sublayers", sublayers}});
  }
  for (std::int32_t i = 1; i <= m.ImprovementCount; ++i) {
    block["pile_summary"].push_back({{"improvement", i},
                                     {"area_ratio", b.PileSummary(PileSummaryRow::AreaRatio, i)},
                                     {"clay_stress_factor", b.PileSummary(PileSummaryRow::SoilFactor, i)},
                                     {"sand_stress_factor", b.PileSummary(PileSummaryRow::PileFactor, i)}});
  }
  return block;
}

}  // namespace

// File facts, header and model come first and are written in every case, so an incomplete file
// still yields a valid document whose "file" member carries the reason.
json to_json(const ResultFile& f, bool with_curves) {
  json doc = {{"file", file_json(f)}, {"header", header_json(f.Header)}, {"model", model_json(f.Model)}};
  // Everything below reads result arrays or the layout, which are used only when the file is
  // complete.
  if (!f.Complete) return doc;
  if (f.Layout.Blocks.PointResults) doc["point_results"] = point_results_json(f, with_curves);
  if (f.Layout.Blocks.ElementResults) doc["element_results"] = element_results_json(f, with_curves);
  // Written for every complete file, unlike the two result sections, which depend on their block
  // being present.
  doc["stage_block"] = stage_block_json(f);
  return doc;
}

}  // namespace consol1d::result_tool

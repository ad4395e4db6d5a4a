// Calculation points and soil elements solved by several threads with the bytes of the sequential run.
//
// What one column passes to the next in the sequential order is the carried cv, ch of the coefficient helper,
// the leading values of the method-1 element saved curves (read by a first step that holds or starts before
// its curve stage), and at the control point the re-timed stage table. Each column is solved with a
// predicted carry-in (the carried pair from a cheap sequential run of the coefficient helper alone, zeros for
// the saved curves) and records what it read before writing it; the calling thread takes the columns over in
// order and solves again, with the true carry-in, any column that read a value that differs. The pass over
// the points stops at the control point, so the points after it start only once its schedule step has run.
// Curves go from each worker's buffer to the column's own offset of the result file; console lines are kept
// per column and printed in column order. One thread is the pool with one worker, the calling thread: it solves
// the columns in order from the true carry-in, so nothing is predicted or solved again.
#pragma once

#include "driver/column_pool.hpp"
#include "driver/progress.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Initial stresses and stage stress histories of every calculation point (or soil element). A column's
// loads depend on the columns before it only through the polyline values carried from one body slice to
// the next (a slice beyond a boundary keeps the value found last, also in an earlier column): the first
// column is evaluated alone and its carry-out is every other column's predicted carry-in; a column that
// used a carried value that differs from the true one is evaluated again in column order.
void distribute_loads_parallel(ModelStore& store, ColumnPool& pool, bool elements);

// The passes over the calculation points with their schedule steps and stress reductions, on the pool's
// workers (one worker: the calling thread, with the curves written straight to the result file).
void run_point_passes(ModelStore& store, ColumnPool& pool, RunProgress& progress);
// The soil elements with their strength increase and stress reduction.
void run_element_loop(ModelStore& store, ColumnPool& pool, RunProgress& progress);

// Threads for the column solves: the whole number from 1 to 1024 that CONSOL1D_THREADS gives (text is its
// value, nullptr or empty when unset: then `cores`, at least 1). Returns 0 for any other text.
int thread_count_from(const char* text, unsigned cores);

}  // namespace consol1d

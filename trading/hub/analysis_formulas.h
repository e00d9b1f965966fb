// The analysis module's indicator formulas: pure routines over series (index 0 oldest, last newest) that never fail;
// a series too short for a routine gives the fixed value its contract names. No state; any thread.
#pragma once

#include <cstdint>

#include "trading/hub/analysis_market.h"

double AI_CalcRsi(const AI_Series& closes, int32_t period);  // 0..100, -1 when count < period + 1
double AI_CalcSma(const AI_Series& series, int32_t n);       // 0 when count < n
double AI_CalcEma(const AI_Series& series, int32_t n);       // 0 when count < n; seeded with the first n values' mean
double AI_CalcWma(const AI_Series& series, int32_t n);       // 0 when count < n
double AI_CalcStdDev(const AI_Series& series, int32_t n, double mean);  // population deviation; 0 when count < n
// Outputs start at 0 and stay 0 when count < signal + slow.
void AI_CalcMacd(const AI_Series& closes,
                 int32_t fast,
                 int32_t slow,
                 int32_t signal,
                 double& macd,
                 double& signalLine,
                 double& histogram);
// Outputs start at 0 (percentB at 0.5); width is a fraction of the middle band, percentB lies in 0..1.
void AI_CalcBollinger(const AI_Series& closes,
                      int32_t period,
                      double k,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& width,
                      double& percentB);
double AI_TrueRange(double high, double low, double previousClose);
double AI_CalcAtr(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period);
// Outputs start at 20, 25 and 25 and keep them when count < period + 1; all clamped to 0..100.
void AI_CalcAdx(const AI_Series& highs,
                const AI_Series& lows,
                const AI_Series& closes,
                int32_t period,
                double& adx,
                double& plusDI,
                double& minusDI);
double AI_CalcCci(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period);
double AI_CalcObv(const AI_Series& closes, const AI_Series& volumes);
double AI_CalcRoc(const AI_Series& closes, int32_t n);  // percent; 0 when count < n + 1 or the base is 0
// Both start at 50 and stay there when count < period; the windows of earlier bars are clipped at the first bar.
void AI_CalcStochastic(const AI_Series& highs,
                       const AI_Series& lows,
                       const AI_Series& closes,
                       int32_t period,
                       int32_t smoothing,
                       double& percentK,
                       double& percentD);
double AI_CalcVwap(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, const AI_Series& volumes);
double AI_CalcPercentR(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period);

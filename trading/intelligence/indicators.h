// Technical indicators over the exchange's candles. Each fetching function takes a pair text and a timeframe
// word, resets its outputs (numbers 0, words empty; the MACD word "NEUTRAL"), fetches its own candles (one OHLC
// request, answered from the Kraken client's cache within 3 s) and returns 1 on success, 0 on every failure with the
// outputs left reset. The "...Of" functions compute the same from a given 1-based series of n candles and are
// what the fetching functions run after their candle count and parameter checks. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/candles.h"

// --- momentum, bands and volatility
int32_t TAI_Rsi(const std::string& pair, const std::string& timeframe, int32_t period, double& rsi, std::string& word);
int32_t TAI_Macd(const std::string& pair,
                 const std::string& timeframe,
                 int32_t fast,
                 int32_t slow,
                 int32_t signalPeriod,
                 double& macd,
                 double& signal,
                 double& histogram,
                 std::string& word);
int32_t TAI_Stochastic(const std::string& pair,
                       const std::string& timeframe,
                       int32_t kPeriod,
                       int32_t dPeriod,
                       double& k,
                       double& d,
                       std::string& word);
int32_t TAI_Bollinger(const std::string& pair,
                      const std::string& timeframe,
                      int32_t period,
                      double multiplier,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& price,
                      double& percentB,
                      std::string& word);
int32_t TAI_Atr(const std::string& pair, const std::string& timeframe, int32_t period, double& atr, std::string& word);

int32_t TAI_RsiOf(const TAI_CandleSeries& c, int32_t n, int32_t period, double& rsi, std::string& word);
int32_t TAI_MacdOf(const TAI_CandleSeries& c,
                   int32_t n,
                   int32_t fast,
                   int32_t slow,
                   int32_t signalPeriod,
                   double& macd,
                   double& signal,
                   double& histogram,
                   std::string& word);
int32_t TAI_StochasticOf(const TAI_CandleSeries& c,
                         int32_t n,
                         int32_t kPeriod,
                         int32_t dPeriod,
                         double& k,
                         double& d,
                         std::string& word);
int32_t TAI_BollingerOf(const TAI_CandleSeries& c,
                        int32_t n,
                        int32_t period,
                        double multiplier,
                        double& upper,
                        double& middle,
                        double& lower,
                        double& price,
                        double& percentB,
                        std::string& word);
int32_t TAI_AtrOf(const TAI_CandleSeries& c, int32_t n, int32_t period, double& atr, std::string& word);

// --- trend, volume, levels and structure
int32_t TAI_Adx(const std::string& pair,
                const std::string& timeframe,
                int32_t period,
                double& adx,
                double& plusDi,
                double& minusDi,
                std::string& word);
int32_t TAI_Vwap(const std::string& pair,
                 const std::string& timeframe,
                 double& vwap,
                 double& band1,
                 double& band2,
                 double& price,
                 std::string& word);
int32_t TAI_Ichimoku(const std::string& pair,
                     const std::string& timeframe,
                     double& tenkan,
                     double& kijun,
                     double& senkouA,
                     double& senkouB,
                     double& close,
                     std::string& word);
struct TAI_Pivots {
    double pivot = 0, r1 = 0, r2 = 0, r3 = 0, s1 = 0, s2 = 0, s3 = 0, price = 0;
};
int32_t TAI_PivotPoints(const std::string& pair, const std::string& timeframe, TAI_Pivots& out, std::string& word);
// levels: 23.6 %, 38.2 %, 50.0 %, 61.8 % and 78.6 %, measured down from the swing high.
int32_t TAI_Fibonacci(const std::string& pair,
                      const std::string& timeframe,
                      int32_t lookback,
                      double swingLow,
                      double swingHigh,
                      double (&levels)[5],
                      double& price,
                      std::string& word);
int32_t TAI_MarketStructure(const std::string& pair,
                            const std::string& timeframe,
                            int32_t lookback,
                            std::string& structure,
                            std::string& trend,
                            double& recentHigh,
                            double& recentLow);

int32_t TAI_AdxOf(const TAI_CandleSeries& c,
                  int32_t n,
                  int32_t period,
                  double& adx,
                  double& plusDi,
                  double& minusDi,
                  std::string& word);
int32_t TAI_VwapOf(const TAI_CandleSeries& c,
                   int32_t n,
                   double& vwap,
                   double& band1,
                   double& band2,
                   double& price,
                   std::string& word);
int32_t TAI_IchimokuOf(const TAI_CandleSeries& c,
                       int32_t n,
                       double& tenkan,
                       double& kijun,
                       double& senkouA,
                       double& senkouB,
                       double& close,
                       std::string& word);
int32_t TAI_PivotPointsOf(const TAI_CandleSeries& c, int32_t n, TAI_Pivots& out, std::string& word);
// Levels of a given swing and the level nearest the price (a tie keeps the lower ratio); 0 when low >= high.
int32_t TAI_FibonacciLevels(double low, double high, double price, double (&levels)[5], std::string& word);
int32_t TAI_MarketStructureOf(const TAI_CandleSeries& c,
                              int32_t n,
                              std::string& structure,
                              std::string& trend,
                              double& recentHigh,
                              double& recentLow);

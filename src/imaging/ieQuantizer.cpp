#include "imaging/ieQuantizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "imaging/ieBitmap.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

std::uint32_t Key(TRGB c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

int HalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ---------------------------------------------------------------- network

struct TIEQuantizer::TNetwork {
  struct TNeuron {
    int b, g, r, index;
  };
  int NCol;
  std::vector<TNeuron> Net;
  std::vector<int> Freq, Bias, RadPower;
  std::array<int, 256> Index{};

  TNetwork(TIEBitmap& Src, int NCol, int Factor) : NCol(NCol), Net(static_cast<std::size_t>(NCol)), Freq(Net.size()), Bias(Net.size())
  {
    for (int i = 0; i < NCol; ++i) {
      const int v = i * 4096 / NCol;
      Net[static_cast<std::size_t>(i)] = {v, v, v, i};
      Freq[static_cast<std::size_t>(i)] = 65536 / NCol;
    }
    Learn(Src, Factor);
  }

  void Powers(int Alpha, int Rad)
  {
    RadPower.assign(static_cast<std::size_t>(std::max(Rad, 0)), 0);
    for (int k = 0; k < Rad; ++k)
      RadPower[static_cast<std::size_t>(k)] = Alpha * (((Rad * Rad - k * k) * 256) / (Rad * Rad));
  }

  int Contest(int b, int g, int r)
  {
    int bestd = INT_MAX, bestbiasd = INT_MAX, bestpos = 0, bestbiaspos = 0;
    for (std::size_t i = 0; i < Net.size(); ++i) {
      const TNeuron& n = Net[i];
      const int dist = std::abs(n.b - b) + std::abs(n.g - g) + std::abs(n.r - r);
      if (dist < bestd) {
        bestd = dist;
        bestpos = static_cast<int>(i);
      }
      const int biasdist = dist - (Bias[i] >> 12);
      if (biasdist < bestbiasd) {
        bestbiasd = biasdist;
        bestbiaspos = static_cast<int>(i);
      }
      const int betafreq = Freq[i] >> 10;
      Freq[i] -= betafreq;
      Bias[i] += betafreq << 10;
    }
    Freq[static_cast<std::size_t>(bestpos)] += 64;
    Bias[static_cast<std::size_t>(bestpos)] -= 65536;
    return bestbiaspos;
  }

  static void Move(TNeuron& n, int Weight, int Scale, int b, int g, int r)
  {
    n.b -= static_cast<int>(std::int64_t{Weight} * (n.b - b) / Scale);
    n.g -= static_cast<int>(std::int64_t{Weight} * (n.g - g) / Scale);
    n.r -= static_cast<int>(std::int64_t{Weight} * (n.r - r) / Scale);
  }

  void Learn(TIEBitmap& Src, int Factor)
  {
    const std::int64_t pixels = std::int64_t{Src.Width()} * Src.Height();
    const std::int64_t bytes = pixels * 3;
    const std::int64_t samples = bytes / (3 * Factor);
    std::int64_t delta = samples / 100;
    if (delta == 0) delta = 1;
    int alpha = 1024;
    const int alphadec = 30 + (Factor - 1) / 3;
    int radius = (NCol / 8) * 64;
    int rad = radius < 128 ? 0 : radius >> 6;
    Powers(alpha, rad);
    const std::int64_t step = bytes % 499 != 0 ? 499 : bytes % 491 != 0 ? 491 : bytes % 487 != 0 ? 487 : 503;
    std::int64_t p = 0;
    const int width = Src.Width();
    for (std::int64_t i = 0; i < samples; ++i) {
      const TRGB px = Src.GetPixel24RGB(static_cast<int>(p % width), static_cast<int>(p / width));
      const int b = px.b << 4, g = px.g << 4, r = px.r << 4;
      const int winner = Contest(b, g, r);
      Move(Net[static_cast<std::size_t>(winner)], alpha, 1024, b, g, r);
      if (rad > 0) {
        const int hi = std::min(winner + rad, NCol), lo = std::max(winner - rad, -1);
        for (int j = winner + 1, k = winner - 1, m = 1; j < hi || k > lo; ++m) {
          const int weight = RadPower[static_cast<std::size_t>(m)];
          if (j < hi) Move(Net[static_cast<std::size_t>(j++)], weight, 262144, b, g, r);
          if (k > lo) Move(Net[static_cast<std::size_t>(k--)], weight, 262144, b, g, r);
        }
      }
      p += step;
      while (p >= pixels) p -= pixels;
      if ((i + 1) % delta == 0) {
        alpha -= alpha / alphadec;
        radius -= radius / 30;
        rad = radius < 128 ? 0 : radius >> 6;
        Powers(alpha, rad);
      }
    }
  }

  void Unbias(TRGB* ColorMap)
  {
    for (TNeuron& n : Net) {
      for (int* v : {&n.b, &n.g, &n.r}) *v = *v >= 4088 ? 255 : std::max((*v + 8) >> 4, 0);
      ColorMap[n.index] = {static_cast<std::uint8_t>(n.b), static_cast<std::uint8_t>(n.g), static_cast<std::uint8_t>(n.r)};
    }
  }

  void BuildIndex()
  {
    int previous = 0, start = 0;
    for (int i = 0; i < NCol; ++i) {
      int smallest = i;
      for (int j = i + 1; j < NCol; ++j)
        if (Net[static_cast<std::size_t>(j)].g < Net[static_cast<std::size_t>(smallest)].g) smallest = j;
      std::swap(Net[static_cast<std::size_t>(i)], Net[static_cast<std::size_t>(smallest)]);
      const int v = Net[static_cast<std::size_t>(i)].g;
      if (v != previous) {
        Index[static_cast<std::size_t>(previous)] = (start + i) / 2;
        for (int j = previous + 1; j < v; ++j) Index[static_cast<std::size_t>(j)] = i;
        previous = v;
        start = i;
      }
    }
    Index[static_cast<std::size_t>(previous)] = (start + NCol - 1) / 2;
    for (int j = previous + 1; j < 256; ++j) Index[static_cast<std::size_t>(j)] = NCol - 1;
  }

  int Search(int b, int g, int r) const
  {
    int bestd = 1000, best = -1;
    int i = Index[static_cast<std::size_t>(g)], j = i - 1;
    const auto consider = [&](const TNeuron& n, int dist) {
      dist = std::abs(dist) + std::abs(n.b - b);
      if (dist >= bestd) return;
      dist += std::abs(n.r - r);
      if (dist >= bestd) return;
      bestd = dist;
      best = n.index;
    };
    while (i < NCol || j >= 0) {
      if (i < NCol) {
        const TNeuron& n = Net[static_cast<std::size_t>(i)];
        const int dist = n.g - g;
        if (dist >= bestd) {
          i = NCol;
        } else {
          ++i;
          consider(n, dist);
        }
      }
      if (j >= 0) {
        const TNeuron& n = Net[static_cast<std::size_t>(j)];
        const int dist = g - n.g;
        if (dist >= bestd) {
          j = -1;
        } else {
          --j;
          consider(n, dist);
        }
      }
    }
    return best;
  }
};

// ---------------------------------------------------------------- box split

struct TIEQuantizer::TBoxSplit {
  static constexpr int kBins = 32;
  struct TBox {
    double Variance = 0;
    std::array<double, 3> Mean{};  // red, green, blue in bins
    std::int64_t Count = 0;
    std::array<std::array<std::int64_t, kBins>, 3> Hist{};
    std::array<int, 3> Lo{0, 0, 0}, Hi{kBins, kBins, kBins};
  };
  std::vector<std::int64_t> Cube = std::vector<std::int64_t>(kBins * kBins * kBins);
  std::vector<TBox> Boxes;
  std::vector<std::uint8_t> Inverse = std::vector<std::uint8_t>(kBins * kBins * kBins);
  std::int64_t Total = 0;

  static int Cell(int r, int g, int b) { return r * 1024 + g * 32 + b; }

  TBoxSplit(TIEBitmap& Src, TRGB* ColorMap, int NCol)
  {
    TBox first;
    for (int y = 0; y < Src.Height(); ++y) {
      const TRGB* row = reinterpret_cast<const TRGB*>(Src.ScanLine(y));
      for (int x = 0; x < Src.Width(); ++x) {
        const int r = row[x].r >> 3, g = row[x].g >> 3, b = row[x].b >> 3;
        ++Cube[static_cast<std::size_t>(Cell(r, g, b))];
        ++first.Hist[0][static_cast<std::size_t>(r)];
        ++first.Hist[1][static_cast<std::size_t>(g)];
        ++first.Hist[2][static_cast<std::size_t>(b)];
      }
    }
    Total = std::int64_t{Src.Width()} * Src.Height();
    first.Count = Total;
    Stats(first);
    Boxes.push_back(first);
    while (static_cast<int>(Boxes.size()) < NCol) {
      int pick = -1;
      for (std::size_t i = 0; i < Boxes.size(); ++i)
        if (Boxes[i].Variance > 0 && (pick < 0 || Boxes[i].Variance > Boxes[static_cast<std::size_t>(pick)].Variance))
          pick = static_cast<int>(i);
      if (pick < 0) break;
      Split(static_cast<std::size_t>(pick));
    }
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
      const TBox& box = Boxes[i];
      ColorMap[i] = {static_cast<std::uint8_t>(HalfEven(box.Mean[2]) * 8), static_cast<std::uint8_t>(HalfEven(box.Mean[1]) * 8),
                     static_cast<std::uint8_t>(HalfEven(box.Mean[0]) * 8)};
      for (int r = box.Lo[0]; r < box.Hi[0]; ++r)
        for (int g = box.Lo[1]; g < box.Hi[1]; ++g)
          for (int b = box.Lo[2]; b < box.Hi[2]; ++b) Inverse[static_cast<std::size_t>(Cell(r, g, b))] = static_cast<std::uint8_t>(i);
    }
  }

  void Stats(TBox& box) const
  {
    box.Variance = 0;
    if (box.Count == 0) return;
    for (std::size_t c = 0; c < 3; ++c) {
      double sum = 0, squares = 0;
      for (int k = box.Lo[c]; k < box.Hi[c]; ++k) {
        const double h = static_cast<double>(box.Hist[c][static_cast<std::size_t>(k)]);
        sum += k * h;
        squares += static_cast<double>(k) * k * h;
      }
      box.Mean[c] = sum / static_cast<double>(box.Count);
      box.Variance += squares - box.Mean[c] * box.Mean[c] * static_cast<double>(box.Count);
    }
    box.Variance /= static_cast<double>(Total);
  }

  // The low box's histograms from the cube over its bounds; the high box's
  // are the parent's minus them; both shrink to their occupied bins.
  void Rebuild(TBox& low, TBox& high, const TBox& parent) const
  {
    for (auto& h : low.Hist) h.fill(0);
    for (int r = low.Lo[0]; r < low.Hi[0]; ++r)
      for (int g = low.Lo[1]; g < low.Hi[1]; ++g)
        for (int b = low.Lo[2]; b < low.Hi[2]; ++b) {
          const std::int64_t n = Cube[static_cast<std::size_t>(Cell(r, g, b))];
          low.Hist[0][static_cast<std::size_t>(r)] += n;
          low.Hist[1][static_cast<std::size_t>(g)] += n;
          low.Hist[2][static_cast<std::size_t>(b)] += n;
        }
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t k = 0; k < kBins; ++k) high.Hist[c][k] = parent.Hist[c][k] - low.Hist[c][k];
    for (TBox* box : {&low, &high})
      for (std::size_t c = 0; c < 3; ++c) {
        int first = box->Lo[c], last = box->Hi[c] - 1;
        while (first < last && box->Hist[c][static_cast<std::size_t>(first)] == 0) ++first;
        while (last > first && box->Hist[c][static_cast<std::size_t>(last)] == 0) --last;
        box->Lo[c] = first;
        box->Hi[c] = last + 1;
      }
  }

  // Tries the cut on one channel; the sum of the two variances, or none.
  bool TryChannel(const TBox& box, std::size_t c, TBox& low, TBox& high, double& result) const
  {
    if (box.Hi[c] - box.Lo[c] <= 1) return false;
    const int start = HalfEven((box.Lo[c] + box.Mean[c]) / 2), end = HalfEven((box.Hi[c] + box.Mean[c]) / 2);
    std::int64_t below = 0;
    for (int k = box.Lo[c]; k < start; ++k) below += box.Hist[c][static_cast<std::size_t>(k)];
    double best = -1, partial = 0;
    int cut = start;
    std::int64_t countLow = box.Count;
    for (int k = start; k <= end && k < box.Hi[c]; ++k) {
      const std::int64_t h = box.Hist[c][static_cast<std::size_t>(k)];
      below += h;
      if (below == box.Count) break;
      partial += static_cast<double>(h) * k / static_cast<double>(box.Count);
      const double d = box.Mean[c] - partial;
      const double score = static_cast<double>(below) / static_cast<double>(box.Count - below) * d * d;
      if (score > best) {
        best = score;
        cut = k;
        countLow = below;
      }
    }
    low = box;
    high = box;
    low.Count = countLow;
    low.Hi[c] = cut + 1;
    high.Count = box.Count - countLow;
    high.Lo[c] = cut + 1;
    if (low.Count == 0 || high.Count == 0) return false;
    Rebuild(low, high, box);
    Stats(low);
    Stats(high);
    result = low.Variance + high.Variance;
    return true;
  }

  void Split(std::size_t index)
  {
    TBox bestLow, bestHigh, low, high;
    double bestResult = 0, result = 0;
    bool found = false;
    for (std::size_t c = 0; c < 3; ++c)
      if (TryChannel(Boxes[index], c, low, high, result) && (!found || result < bestResult)) {
        found = true;
        bestResult = result;
        bestLow = low;
        bestHigh = high;
      }
    if (!found) {
      Boxes[index].Variance = 0;
      return;
    }
    Boxes[index] = bestLow;
    Boxes.push_back(bestHigh);
  }
};

// ---------------------------------------------------------------- quantizer

int TIEQuantizer::SamplingFactor(std::int64_t Pixels, int Quality)
{
  if (Quality != -1) return static_cast<int>((100 - Quality) / 100.0 * 29) + 1;
  if (Pixels < 2000) return 1;
  return std::clamp(HalfEven((13.0 * static_cast<double>(Pixels) - 26000) / 148000 + 2), 1, 30);
}

TIEQuantizer::TIEQuantizer(TIEBitmap& SrcBitmap, TRGB* ColorMap, int NCol)
    : FSrcBmp(SrcBitmap), FNCol(std::clamp(NCol, 1, 256))
{
  FGrayScale = SrcBitmap.IsGrayScale();
  if (SrcBitmap.PixelFormat() == ie24RGB && !FGrayScale) {
    if (CollectExactColors(ColorMap)) return;
    const TIEImgKitGlobalSettings& s = IEGlobalSettings();
    FMethod = s.ColorReductionAlgorithm == -1 ? (FNCol < 128 ? 1 : 0) : s.ColorReductionAlgorithm == 1 ? 1 : 0;
    if (FMethod == 1) {
      FBoxes = std::make_unique<TBoxSplit>(SrcBitmap, ColorMap, FNCol);
    } else {
      const std::int64_t pixels = std::int64_t{SrcBitmap.Width()} * SrcBitmap.Height();
      FNetwork = std::make_unique<TNetwork>(SrcBitmap, FNCol, SamplingFactor(pixels, s.ColorReductionQuality));
      FNetwork->Unbias(ColorMap);
      FNetwork->BuildIndex();
    }
    return;
  }
  if (SrcBitmap.PixelFormat() == ie8p) {
    for (int i = 0; i < FNCol && i < SrcBitmap.PaletteLength(); ++i) ColorMap[i] = SrcBitmap.GetPalette(i);
  } else if (FGrayScale) {
    for (int i = 0; i < FNCol; ++i) {
      const auto v = static_cast<std::uint8_t>(256.0 / FNCol * i);
      ColorMap[i] = {v, v, v};
    }
  }
}

TIEQuantizer::~TIEQuantizer() = default;

bool TIEQuantizer::CollectExactColors(TRGB* ColorMap)
{
  auto colors = std::make_unique<std::unordered_map<std::uint32_t, int>>();
  std::vector<TRGB> order;
  for (int y = 0; y < FSrcBmp.Height(); ++y) {
    const TRGB* row = reinterpret_cast<const TRGB*>(FSrcBmp.ScanLine(y));
    for (int x = 0; x < FSrcBmp.Width(); ++x) {
      if (colors->contains(Key(row[x]))) continue;
      if (static_cast<int>(order.size()) == FNCol) return false;
      colors->emplace(Key(row[x]), static_cast<int>(order.size()));
      order.push_back(row[x]);
    }
  }
  std::copy(order.begin(), order.end(), ColorMap);
  FExact = std::move(colors);
  return true;
}

int TIEQuantizer::GetRGBIndex(TRGB cl) const
{
  if (FExact) {
    const auto it = FExact->find(Key(cl));
    return it == FExact->end() ? -1 : it->second;
  }
  if (FGrayScale) return cl.r * FNCol / 256;
  if (FNetwork) return FNetwork->Search(cl.b, cl.g, cl.r);
  if (FBoxes) return FBoxes->Inverse[static_cast<std::size_t>(TBoxSplit::Cell(cl.r >> 3, cl.g >> 3, cl.b >> 3))];
  if (FSrcBmp.PixelFormat() == ie8p) {
    for (int i = 0; i < FSrcBmp.PaletteLength(); ++i)
      if (FSrcBmp.GetPalette(i) == cl) return i;
    return FSrcBmp.PaletteLength();
  }
  return 0;
}

}  // namespace imaging

/*
 * Turns sample blocks into drawable points and a running angle and length. Trace keeps no state,
 * so calling it again changes nothing, while each stereo block NewBlock accepts moves the average
 * on. Both modes hang on m_count, which Restart sets back to zero.
 */
#include "views/model/XYScope.h"

#include <cmath>
#include <cstdio>
#include <numbers>

std::vector<CXYScopeModel::Point> CXYScopeModel::Trace(const int32_t* samples, int64_t count, int channels,
                                                       double horizontalGain, double verticalGain, int diameter,
                                                       int32_t fullScale) {
  std::vector<Point> points;
  if (!samples || count <= 0 || diameter <= 0 || fullScale <= 0) return points;
  const double scale = static_cast<double>(diameter) / fullScale;
  const double r2 = (diameter / 2.0) * (diameter / 2.0);
  if (channels == 2) {
    const int64_t frames = count / 2;
    points.reserve(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
      const double u = horizontalGain * scale * samples[2 * i + 1];
      const double v = verticalGain * scale * samples[2 * i];
      // Only the first frame is tested against the circle; later ones stay in wherever they fall,
      // so there is one point per frame.
      if (i == 0 && u * u + v * v >= r2)
        points.push_back({0, 0});
      else
        points.push_back({static_cast<int>(u), static_cast<int>(v)});
    }
    return points;
  }
  points.push_back({0, 0});
  for (int64_t i = 0; i < count; ++i) {
    const int g = static_cast<int>(verticalGain * scale * samples[i]);
    // Tested after truncation: with diameter 100, 50.9 becomes 50 and is dropped, while 49 stays.
    if (static_cast<double>(g) * g < r2) points.push_back({0, g});
  }
  return points;
}

void CXYScopeModel::NewBlock(const int32_t* samples, int64_t count, int channels, double horizontalGain,
                             double verticalGain, int32_t fullScale) {
  // Set before the early return, so a mono block hides the line but keeps the average for the next
  // stereo block.
  m_stereo = channels == 2;
  if (!m_stereo) return;  // mono: the text stays as it was and no phase line is drawn
  if (m_type == kNone || !samples || count <= 0 || fullScale <= 0) {
    m_angleText.clear();
    return;
  }
  // Lengths in units of the diameter, so a resized window draws the same line.
  double sumU = 0.0, sumV = 0.0;
  const int64_t frames = count / 2;
  for (int64_t i = 0; i < frames; ++i) {
    sumU += std::fabs(horizontalGain * samples[2 * i + 1] / fullScale);
    sumV += std::fabs(verticalGain * samples[2 * i] / fullScale);
  }
  // The means divide by the sample count (two per frame); the doubled length makes up for it.
  const double mu = sumU / static_cast<double>(count);
  const double mv = sumV / static_cast<double>(count);
  // Two frames with right at half of fullScale and left silent: sumU 1, mu 1/4, length 0.5, the
  // radius.
  const double length = 2.0 * std::sqrt(mu * mu + mv * mv);
  double angle = std::atan2(mv, mu);
  if (angle < 0) angle += std::numbers::pi;
  ++m_count;
  if (m_type == kLong) {
    if (m_count == 1) {
      m_sumAngle = angle;
      m_sumLength = length;
    } else {
      m_sumAngle += angle;
      m_sumLength += length;
    }
    m_angle = m_sumAngle / m_count;
    m_length = m_sumLength / m_count;
  } else if (m_count == 1) {
    // The first block is taken whole; blending it with the zeros from Restart would pull it down.
    m_angle = angle;
    m_length = length;
  } else {
    // Old 0.4 and new 0.8 give 0.6, then 0.7.
    m_angle = ((m_angle + angle) / 2.0 + angle) / 2.0;
    m_length = ((m_length + length) / 2.0 + length) / 2.0;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%g deg", m_angle * 180.0 / std::numbers::pi);
  m_angleText = text;
}

// The angle text and the stereo flag survive; HasAverageLine turns false through the zero count.
void CXYScopeModel::Restart() {
  m_count = 0;
  m_angle = m_length = m_sumAngle = m_sumLength = 0.0;
}

void CXYScopeModel::SetAveraging(int type) {
  // An unknown type leaves the running average untouched.
  if (type < kNone || type > kLong) return;
  m_type = type;
  Restart();
}

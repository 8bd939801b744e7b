#pragma once
// The XY vector display without its window: the Lissajous trace of a block (right channel across,
// left channel up; a mono block on the vertical axis only) for a round scope of a given diameter,
// and the averaged angle and length of the trace. The average advances once per block that
// arrives, never on a repaint, so exposing or resizing the window leaves it alone.
#include <cstdint>
#include <string>
#include <vector>

class CXYScopeModel {
 public:
  enum Averaging { kNone = 0, kShort = 1, kLong = 2 };

  struct Point {
    int x;  // pixels right of the centre
    int y;  // pixels above the centre
  };
  // The polyline of a block (interleaved samples on the 24-bit scale): it starts at the centre
  // (or, in stereo, at the first frame when that lies inside the circle) and goes through every
  // frame; a mono sample outside the circle is left out. Gains: 1.0 puts half of `fullScale` on
  // the circle.
  static std::vector<Point> Trace(const int32_t* samples, int64_t count, int channels, double horizontalGain,
                                  double verticalGain, int diameter, int32_t fullScale);

  // A block arrived: with averaging on and two channels, the average takes it (Short: three
  // quarters new, one quarter old; Long: the mean of every block since the restart) and the angle
  // text shows it; in stereo without averaging the text is emptied; mono leaves both alone.
  void NewBlock(const int32_t* samples, int64_t count, int channels, double horizontalGain, double verticalGain,
                int32_t fullScale);
  // The transport stopped, the type changed or the window opened: the average starts again.
  void Restart();
  void SetAveraging(int type);
  int GetAveraging() const { return m_type; }
  int AverageCount() const { return m_count; }

  // The averaged angle in radians (0 right channel only, pi/2 left channel only).
  double Angle() const { return m_angle; }
  // The averaged length of the phase line as a fraction of the scope's diameter.
  double Length() const { return m_length; }
  // "%g deg", or "" (see NewBlock).
  const std::string& AngleText() const { return m_angleText; }
  // The red phase line is drawn: averaging on, a stereo block averaged.
  bool HasAverageLine() const { return m_type != kNone && m_count > 0 && m_stereo; }

 private:
  int m_type = kNone;
  int m_count = 0;
  double m_angle = 0.0;
  double m_length = 0.0;
  double m_sumAngle = 0.0;
  double m_sumLength = 0.0;
  bool m_stereo = false;
  std::string m_angleText;
};

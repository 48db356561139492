// The palettes as each colour vision sees them: every palette, seen with normal vision and
// through the three dichromacies (the simulation of Machado, Oliveira and Fernandes 2009, at
// full severity), keeps the three verdicts' colours at least 3:1 apart in contrast, the words
// on each verdict's plate at least 4.5:1 from it, and every track piece and the ball at
// least 3:1 from the brightest spot of every play background, as those are drawn.
//
// And the play scene draws in the run's palette: the verdict's plate and words, the
// hit-error bar's zones and marks, the track's pieces and the plain ball.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "data/palette.h"
#include "platform/game_object.h"
#include "platform/render/picture_baker.h"
#include "platform/sprite.h"
#include "platform/text_mesh.h"
#include "play/hit_error_bar.h"
#include "play/status_tap.h"
#include "play_fixture.h"

namespace zb {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

struct Vision {
  const char* name;
  Matrix m;  // applied to linear RGB
};

// Machado et al. 2009, severity 1.0.
constexpr Vision kVisions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

double Linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance of an sRGB colour (0..1) as `vision` sees it.
double SeenLuminance(double r, double g, double b, const Vision& vision) {
  const double lin[3] = {Linear(r), Linear(g), Linear(b)};
  double seen[3];
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (int j = 0; j < 3; ++j)
      s += vision.m[static_cast<size_t>(i)][static_cast<size_t>(j)] * lin[j];
    seen[i] = std::clamp(s, 0.0, 1.0);
  }
  return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
}

double SeenLuminance(Color c, const Vision& vision) {
  return SeenLuminance(std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), vision);
}

double Contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

constexpr Palette kPalettes[] = {Palette::Standard, Palette::Deuteranopia, Palette::Protanopia,
                                 Palette::Tritanopia, Palette::HighContrast};
constexpr const char* kVerdicts[] = {"PERFECT", "GREAT", "GOOD"};

TEST(PaletteContrast, TheVerdictsStayThreeToOneApartAndTheirWordsReadOnTheirPlates) {
  for (Palette palette : kPalettes) {
    const PaletteLook& look = LookOf(palette);
    for (const Vision& vision : kVisions) {
      SCOPED_TRACE(std::string(PaletteName(palette)) + " seen with " + vision.name);
      for (size_t a = 0; a < 3; ++a) {
        const double plate = SeenLuminance(look.verdictPlate[a], vision);
        EXPECT_GE(Contrast(plate, SeenLuminance(look.verdictWords[a], vision)), 4.5)
            << kVerdicts[a] << "'s words on its plate";
        for (size_t b = a + 1; b < 3; ++b)
          EXPECT_GE(Contrast(plate, SeenLuminance(look.verdictPlate[b], vision)), 3.0)
              << kVerdicts[a] << " against " << kVerdicts[b];
      }
    }
  }
}

// The brightest pixel of each play background ("1" to "6"), as `vision` sees it, rasterised
// by the game's own picture baker at a width that keeps its glows and ribbons.
double BrightestBackground(gfx::PictureBaker& baker, const Vision& vision) {
  double brightest = 0;
  for (int bg = 1; bg <= 6; ++bg) {
    SDL_Surface* baked = baker.Take(std::to_string(bg), 90);
    EXPECT_NE(baked, nullptr) << "background " << bg;
    if (!baked) continue;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(baked, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(baked);
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) {
        const uint8_t* p = row + 4 * x;
        const double l = SeenLuminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, vision);
        brightest = std::max(brightest, l);
      }
    }
    SDL_FreeSurface(rgba);
  }
  return brightest;
}

TEST(PaletteContrast, TheTrackAndTheBallStandThreeToOneFromEveryBackground) {
  gfx::PictureBaker baker(std::string(ZIGBEAT_TEST_ASSETS) + "/sprites", false);
  for (const Vision& vision : kVisions) {
    const double background = BrightestBackground(baker, vision);
    ASSERT_GT(background, 0.0) << "the backgrounds were drawn";
    for (Palette palette : kPalettes) {
      SCOPED_TRACE(std::string(PaletteName(palette)) + " seen with " + vision.name);
      const PaletteLook& look = LookOf(palette);
      const std::pair<const char*, Color> pieces[] = {
          {"straight", look.straight}, {"narrow", look.narrow}, {"corner", look.corner},
          {"jump", look.jump},         {"end", look.end},       {"ball", look.ball}};
      for (const auto& [piece, colour] : pieces)
        EXPECT_GE(Contrast(SeenLuminance(colour, vision), background), 3.0) << piece;
    }
  }
}

}  // namespace
}  // namespace zb

namespace zb::play_test {
namespace {

const Level kZigZag{1, 600, track_test::ZigZag(16)};

// The colour of every piece of the map on show that has this picture.
std::vector<Color> ColoursOf(const GameObject& o, const std::string& picture) {
  std::vector<Color> out;
  if (auto* s = o.GetComponent<Sprite>(); s && s->pictureName() == picture) out.push_back(s->color);
  for (int i = 0; i < o.childCount(); ++i)
    for (Color c : ColoursOf(*o.GetChild(i), picture)) out.push_back(c);
  return out;
}

TEST(PaletteInPlay, TheVerdictTheBarTheTrackAndTheBallAreDrawnInTheRunsPalette) {
  for (Palette palette : {Palette::Deuteranopia, Palette::HighContrast}) {
    SCOPED_TRACE(PaletteName(palette));
    const PaletteLook& look = LookOf(palette);
    PlayWorld w({kZigZag});
    RunParameters run = w.world().run();
    run.palette = static_cast<int32_t>(palette);  // --palette NAME
    w.world().SetRun(run);
    w.OpenAndLoad();
    GameObject* map = w.gm()->objMap.get();
    ASSERT_NE(map, nullptr);
    for (const auto& [picture, colour] : {std::pair{"line_straight", look.straight},
                                          {"line_conner", look.corner},
                                          {"line_end", look.end}}) {
      const std::vector<Color> colours = ColoursOf(*map, picture);
      ASSERT_FALSE(colours.empty()) << picture;
      for (Color c : colours) EXPECT_EQ(c, colour) << picture;
    }
    EXPECT_EQ(w.gm()->sprBall->color, look.ball);
    HitErrorBar* bar = w.ball().effects.hitErrorBar.get();
    ASSERT_NE(bar, nullptr);
    for (size_t i = 0; i < 3; ++i) {
      const Color zone = bar->zones[i]->color;
      EXPECT_EQ((Color{zone.r, zone.g, zone.b, 1}), look.verdictPlate[i]) << kVerdicts[i];
    }

    // The start, then a PERFECT tap at the next corner: the plate comes in PERFECT's colour.
    StatusTap* status = w.ball().effects.statusTap.get();
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->sprPlate->gameObject().activeSelf()) << "no plate before a verdict";
    w.input().autoplay = true;
    ASSERT_TRUE(w.RunUntil([] { return PlayWorld::game().countTap == 2; }, 600));
    EXPECT_TRUE(status->sprPlate->gameObject().activeSelf());
    EXPECT_EQ(status->sprPlate->color, look.verdictPlate[0]);
    EXPECT_EQ(status->sttTap->color, look.verdictWords[0]);
    // Its mark on the bar too.
    bool marked = false;
    for (const Ref<Sprite>& m : bar->marks)
      if (m->gameObject().activeSelf()) {
        marked = true;
        EXPECT_EQ((Color{m->color.r, m->color.g, m->color.b, 1}), look.verdictPlate[0]);
      }
    EXPECT_TRUE(marked);
    // GREAT and GOOD as the ball's effects colour them.
    for (int verdict : {1, 2}) {
      status->ColourVerdict(verdict);
      EXPECT_EQ(status->sprPlate->color, look.verdictPlate[static_cast<size_t>(verdict)]);
      EXPECT_EQ(status->sttTap->color, look.verdictWords[static_cast<size_t>(verdict)]);
    }
  }
}

}  // namespace
}  // namespace zb::play_test

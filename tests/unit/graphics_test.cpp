// The graphics screen through its statements: pixels of lines, boxes,
// ellipses and fills, view ports and windows, pixel blocks, graphics text,
// picture files and the messages of bad arguments.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#ifdef KX_HAVE_PNG
#include <png.h>
#endif

#include "builtins/numtheory.h"
#include "builtins/strings.h"
#include "core_harness.h"
#include "shell/dispatch_tables.h"
#include "files/program.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "graphics/text.h"

namespace kx::coretest {
namespace {

// Each test drives the interpreter with statement lines through Run or Do, then reads the outcome
// back from g.gfx or pixel by pixel through gfx::Pixel. The state is global, so SetUp replaces
// g.gfx with a fresh value before each test and TearDown undoes what lies outside it. Within a
// test the lines build on each other: mode, view port, window, last point and text position stay
// as the previous line left them, so the order of the Do calls matters.
class GraphicsTest : public CoreTest {
 protected:
  void SetUp() override {
    // Set before the base class starts up, so the value is already there for whatever reads it;
    // the 1 overwrites a value inherited from the caller's environment.
    setenv("KALRIX_VIDEO", "none", 1);
    CoreTest::SetUp();
    shell::WireDispatchTables();
    builtins::RegisterStrings();
    builtins::RegisterNumberTheory();
    gfx::RegisterGraphics();
    g.gfx = GraphicsState{};
    // The process id keeps test processes that run at the same time from sharing files.
    tmp_ = ::testing::TempDir() + "kxgfx_" + std::to_string(::getpid()) + "_";
  }
  void TearDown() override {
    // A test that saves under another name has to add it to this list. Most tests create neither
    // file, and a failed remove is ignored.
    for (const char* f : {"PIC.KXP", "scene.png"}) std::remove((tmp_ + f).c_str());
    // School mode lives in g.num, which the reset of g.gfx in SetUp does not reach; without this
    // line it would leak out of the test that turns it on.
    g.num.school = false;
    CoreTest::TearDown();
  }
  // Runs a line that must succeed.
  void Do(const std::string& line) { ASSERT_EQ(Run(line), "") << line; }
  int Px(int x, int y) { return gfx::Pixel(x, y); }
  // Pixels of colour c in the rectangle.
  int Count(int c, int x1 = 0, int y1 = 0, int x2 = 799, int y2 = 599) {
    // The default rectangle is the 800 by 600 screen. In a 640 by 480 mode the loop also asks for
    // positions off the screen, and the exact counts below rely on those not reading as c.
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += Px(x, y) == c;
    return n;
  }
  // Every pixel that is not 0, within the size of the current mode. Drawing in colour 0 leaves no
  // trace here.
  std::set<std::pair<int, int>> Lit() {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < g.gfx.height; ++y)
      for (int x = 0; x < g.gfx.width; ++x)
        if (Px(x, y)) s.insert({x, y});
    return s;
  }
  std::string tmp_;
};

TEST_F(GraphicsTest, LinesInEveryOctant) {
  // One end in each octant, the four axis directions, two diagonals, a single step and a line that
  // is only a point.
  const int ends[][2] = {{100, 30}, {30, 100}, {-30, 100}, {-100, 30}, {-100, -30}, {-30, -100},
                         {30, -100}, {100, -30}, {100, 0}, {0, 100}, {-100, 0}, {0, -100},
                         {77, 77}, {-77, 77}, {1, 0}, {0, 0}};
  for (auto& e : ends) {
    Do("cls 2");
    Do("line (320,240)-(" + std::to_string(320 + e[0]) + "," + std::to_string(240 + e[1]) + "),5");
    auto lit = Lit();
    const int dx = e[0], dy = e[1];
    SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
    // One pixel per step along the longer axis: (100,30) gives 101 pixels, (0,0) gives 1. A gap or
    // a doubled step changes the count.
    EXPECT_EQ(int(lit.size()), std::max(std::abs(dx), std::abs(dy)) + 1);
    EXPECT_TRUE(lit.count({320, 240}));
    EXPECT_TRUE(lit.count({320 + dx, 240 + dy}));
    const double len = std::hypot(dx, dy);
    for (auto [x, y] : lit) {
      EXPECT_EQ(Px(x, y), 5);
      if (len > 0) {
        // The cross product over the length is the distance of the pixel from the ideal line.
        // Rounding to the nearest pixel stays within 0.5, so 0.75 leaves some slack; the
        // zero-length line is kept out because it would divide by zero.
        EXPECT_LE(std::abs((x - 320) * dy - (y - 240) * dx) / len, 0.75) << x << "," << y;
      }
    }
    EXPECT_EQ(g.gfx.last_x, 320 + dx);
  }
}

TEST_F(GraphicsTest, BoxesFillsAndStyles) {
  Do("screen 23");
  Do("line (10,20)-(50,40),3,\"b\"");
  // Two full rows of 41 pixels and two columns of 19 between them, so the corners count once: 120.
  EXPECT_EQ(Count(3), 2 * 41 + 2 * 19);
  EXPECT_EQ(Px(30, 30), 0);
  // Corners in reverse order and capital option letters are accepted; the fill includes the
  // outline, 41 by 21 pixels.
  Do("line (50,40)-(10,20),4,\"BF\"");
  EXPECT_EQ(Count(4), 41 * 21);
  Do("cls 2");
  Do("line (0,0)-(31,0),6,,0xF0F0");
  // The style is 16 bits, highest bit first, and repeats: 0xF0F0 lights x 0 to 3, leaves 4 to 7,
  // lights 8 to 11 and so on.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(Px(x, 0), (x / 4) % 2 == 0 ? 6 : 0) << x;
  Do("line (0,5)-(31,9),6,\"b\",0xFF00");
  EXPECT_EQ(Px(7, 5), 6);
  EXPECT_EQ(Px(8, 5), 0);
  EXPECT_EQ(Px(16, 5), 6);
  // A tile: one byte per plane and row; plane 0 only, alternate pixels.
  Do("line (0,10)-(15,11),,\"bf\",chr(0xAA)+chr(0)+chr(0)+chr(0)");
  EXPECT_EQ(Px(0, 10), 1);
  EXPECT_EQ(Px(1, 10), 0);
  // The four bytes describe a single row for four planes, so row 11 repeats the pattern of row 10.
  EXPECT_EQ(Px(2, 11), 1);
  // Omitted colour: 7; two-level modes draw every nonzero colour as 15.
  Do("line (0,20)-(5,20)");
  EXPECT_EQ(Px(3, 20), 7);
  Do("screen 0");
  Do("pset (1,1),2");
  EXPECT_EQ(Px(1, 1), 15);
}

TEST_F(GraphicsTest, PointsAndTheLastPoint) {
  Do("screen 23");
  Do("pset (700,10)");
  // x = 700 is off the 640-pixel screen, so nothing is drawn, yet the last point moves there
  // unclipped.
  EXPECT_EQ(Count(7), 0);
  EXPECT_EQ(g.gfx.last_x, 700);
  Do("line -(0,0),2");
  EXPECT_EQ(Px(0, 0), 2);
  // The line starts at the invisible (700,10), not at the screen edge: at x = 639 its height is
  // 639 * 10 / 700 = 9.13, row 9.
  EXPECT_EQ(Px(639, 9), 2);
  // Rounding half away from zero and the clamp to 10000.
  Do("pset (2.5,3.5),9");
  EXPECT_EQ(Px(3, 4), 9);
  EXPECT_EQ(Run("print mapx(-2.5);mapx(123456);mapx(-123456)"), "-3  10000 -10000 \n");
  EXPECT_EQ(Run("print dot(3,4)"), " 9 \n");
}

TEST_F(GraphicsTest, ViewPortsClipAndOffset) {
  Do("screen 23");
  Do("view (100,100)-(200,150),1,2");
  EXPECT_EQ(Px(150, 120), 1);
  // The border is drawn one pixel outside the port, at 99 and 201 across and 99 and 151 down; the
  // fill colour covers the port itself.
  EXPECT_EQ(Px(99, 99), 2);
  EXPECT_EQ(Px(201, 151), 2);
  Do("cls 2");
  Do("line (-1000,-1000)-(1000,1000),5");
  // Lit covers the whole screen, so this loop also shows that cls 2 removed the border outside the
  // port, not only the inside.
  for (auto [x, y] : Lit()) {
    EXPECT_GE(x, 100);
    EXPECT_LE(x, 200);
    EXPECT_GE(y, 100);
    EXPECT_LE(y, 150);
  }
  EXPECT_EQ(Px(100, 100), 5);
  Do("line (0,0)-(2000,0),6,\"bf\"");
  // Coordinates count from the port's corner; of the 2001 pixels asked for, x 100 to 200 remain,
  // which is 101.
  EXPECT_EQ(Count(6), 101);
  Do("circle (50,25),10000,3");  // huge radius: everything outside the view
  Do("circle (50,25),10000,3,\"f\"");
  EXPECT_EQ(Count(3), 101 * 51);
  EXPECT_EQ(Run("print mapx(0);mapy(0)"), " 0  0 \n");
  Do("view");
  EXPECT_EQ(g.gfx.vx2, 639);
}

TEST_F(GraphicsTest, WorldWindowsAndSchoolMode) {
  Do("screen 23");
  Do("window (0,0)-(1,1)");
  // The window spans 639 by 479 steps, one less than the pixel counts: 0.5 gives 319.5 and 239.5,
  // rounded away from zero to 320 and 240.
  EXPECT_EQ(Run("print mapx(0.5);mapy(0.5)"), " 320  240 \n");
  // World coordinates at a high precision and as long rationals.
  for (const char* p : {"point 100", "point 500", "point 4"}) {
    SCOPED_TRACE(p);
    Run(p);
    Do("window (0,0)-(1,1)");
    // 0.25 * 479 = 119.75 gives 120. The quotient exceeds one half by only 1/(2*10^700) and must
    // still land on 320.
    EXPECT_EQ(Run("print mapx(0.5);mapy(0.25);mapx((10^700+1)//(2*10^700))"), " 320  120  320 \n");
  }
  Do("window (0,1)-(1,0)");  // y upward
  Do("pset (0,0),4");
  // The first corner of the window belongs to the top left of the screen, so naming y = 1 first
  // puts y = 0 on the bottom row.
  EXPECT_EQ(Px(0, 479), 4);
  Do("pset (1,1),4");
  EXPECT_EQ(Px(639, 0), 4);
  Do("window (-1,-1)-(1,1)");
  Do("circle (0,0),0.5,5");
  EXPECT_EQ(Px(320 + 160, 240), 5);  // rx = 0.5 * 319.5
  // Each axis scales the radius by its own factor, 319.5 and 239.5 pixels per unit, so the circle
  // becomes an ellipse with radii 160 and 120.
  EXPECT_EQ(Px(320, 240 + 120), 5);
  Do("view (100,100)-(300,200)");
  // A new view port drops the window, so the coordinates that follow are pixels again.
  EXPECT_FALSE(g.gfx.window_on);
  g.num.school = true;
  Do("pset (0,0),6");
  // In school mode y counts upward from the bottom edge of the port, here row 200.
  EXPECT_EQ(Px(100, 200), 6);
  EXPECT_EQ(Run("print mapy(0);mapy(10)"), " 0  10 \n");
  Do("view (0,0)-(100,100)");  // measured from the bottom
  // The bottom row is 479, so a height of 100 reaches up to row 379.
  EXPECT_EQ(g.gfx.vy1, 379);
  EXPECT_EQ(g.gfx.vy2, 479);
}

TEST_F(GraphicsTest, EllipsesArcsAndFills) {
  Do("screen 23");
  Do("circle (100,100),0");
  EXPECT_TRUE(Lit().empty());
  Do("circle (100,100),20,2");
  for (auto [dx, dy] : {std::pair{20, 0}, {-20, 0}, {0, 20}, {0, -20}}) EXPECT_EQ(Px(100 + dx, 100 + dy), 2);
  for (auto [x, y] : Lit()) {
    double r = std::hypot(x - 100, y - 100);
    EXPECT_NEAR(r, 20, 0.8);
  }
  Do("cls 2");
  Do("circle (100,100),(40,10),3,\"f\"");
  const int n = Count(3);
  // The outermost pixels at 40 and 10 are included whole, hence the half pixel on each radius:
  // about 1336 pixels, with 30 allowed for the stepped edge.
  EXPECT_NEAR(n, M_PI * 40.5 * 10.5, 30);
  EXPECT_EQ(Px(140, 100), 3);
  EXPECT_EQ(Px(141, 100), 0);
  EXPECT_EQ(Px(100, 110), 3);
  Do("cls 2");
  // The arc of the first quadrant: right and upward only.
  Do("circle (200,200),30,4,0,1.5708");
  // Angles are in radians, counter-clockwise from the right, while rows grow downward, so upward
  // means y up to 200.
  for (auto [x, y] : Lit()) {
    EXPECT_GE(x, 200);
    EXPECT_LE(y, 200);
  }
  EXPECT_EQ(Px(230, 200), 4);
  EXPECT_EQ(Px(200, 170), 4);
  // A wrapping arc (start > end) covers the fourth and first quadrants.
  Do("cls 2");
  Do("circle (200,200),30,4,4.7,1.5708");
  // 4.7 lies just below 3*pi/2 = 4.712, so the arc starts at the bottom point, passes through 0 on
  // the right and ends at the top; the left point stays dark.
  EXPECT_EQ(Px(200, 230), 4);
  EXPECT_EQ(Px(170, 200), 0);
}

TEST_F(GraphicsTest, PaintFindsItsBorder) {
  Do("screen 23");
  Do("circle (100,100),30,2");
  Do("line (0,0)-(20,20),5,\"bf\"");
  Do("paint (100,100),4,2");
  EXPECT_EQ(Px(100, 100), 4);
  EXPECT_EQ(Px(100, 131), 0);
  EXPECT_EQ(Px(10, 10), 5);
  // Without a border colour: bounded by the fill colour itself.
  Do("paint (300,300),5");
  EXPECT_EQ(Px(600, 470), 5);
  EXPECT_EQ(Px(100, 100), 5);   // the circle's colour is no border for 5
  EXPECT_EQ(Px(10, 10), 5);
  // A full screen of the border colour: nothing to do; a seed on a border pixel.
  Do("line (0,0)-(639,479),9,\"bf\"");
  Do("paint (5,5),1,9");
  // The seed itself has the border colour, so not even that pixel is painted.
  EXPECT_EQ(Count(9, 0, 0, 639, 479), 640 * 480);
  Do("cls 2");
  Do("paint (5,5),chr(0xFF)+chr(0)+chr(0)+chr(0)+chr(0)+chr(0xFF)+chr(0)+chr(0),7");
  // The eight bytes are two rows of four planes: plane 0 full gives colour 1 on even rows, plane 1
  // full gives colour 2 on odd rows. Border colour 7 occurs nowhere, so the tile covers the
  // screen.
  EXPECT_EQ(Px(5, 0), 1);
  EXPECT_EQ(Px(5, 1), 2);
  EXPECT_EQ(Count(1, 0, 0, 639, 479) + Count(2, 0, 0, 639, 479), 640 * 480);
  // Off the view: nothing.
  Do("view (10,10)-(100,100)");
  Do("paint (200,200),3");
  EXPECT_EQ(Count(3), 0);
}

TEST_F(GraphicsTest, BlocksRoundTrip) {
  for (const char* mode : {"screen 23", "screen 1", "screen 803,5"}) {
    SCOPED_TRACE(mode);
    Do(mode);
    std::mt19937 rng(7);
    // The points fall in x 10 to 30 and y 20 to 32, a block that starts inside a byte and is not a
    // whole number of bytes wide. The mask keeps to colours the mode can store.
    for (int i = 0; i < 200; ++i)
      gfx::SetPixel(10 + int(rng() % 21), 20 + int(rng() % 13), int(rng() % 16) & g.gfx.write_planes);
    std::vector<int> before;
    for (int y = 20; y < 33; ++y)
      for (int x = 10; x < 31; ++x) before.push_back(Px(x, y));
    Do("a$=get(10,20)-(30,32)");
    Do("cls 2");
    Do("put (10,20)=a$");
    std::vector<int> after;
    for (int y = 20; y < 33; ++y)
      for (int x = 10; x < 31; ++x) after.push_back(Px(x, y));
    EXPECT_EQ(before, after);
    // Four bytes of header, then 13 rows of 3 bytes (21 pixels rounded up) for each write plane:
    // 160 bytes with four planes.
    EXPECT_EQ(Run("print len(a$)"),
              " " + std::to_string(4 + 13 * 3 * __builtin_popcount(unsigned(g.gfx.write_planes))) + " \n");
  }
  Do("screen 23");
  // The limit lies between 1,076 and 1,080 bytes of pixel data, as the next two lines show. A
  // rectangle off the screen gives the same message.
  EXPECT_EQ(Run("a$=get(0,0)-(639,479)"), Err(Msg::TooLarge));
  EXPECT_EQ(Run("a$=get(0,0)-(7,269)"), Err(Msg::TooLarge));  // 270 rows x 4 planes
  EXPECT_EQ(Run("a$=get(0,0)-(7,268)"), "");  // 1,076 bytes
  EXPECT_EQ(Run("a$=get(700,0)-(800,10)"), Err(Msg::TooLarge));
  EXPECT_EQ(Run("put (0,0)=5"), Err(Msg::BadParameter));
  // Two bytes are shorter than the four-byte header.
  EXPECT_EQ(Run("put (0,0)=\"ab\""), Err(Msg::BadParameter));
}

TEST_F(GraphicsTest, ModesPalettesAndMessages) {
  // The lines run in order in one session, so the small port that is accepted lasts until the
  // plain view after it, and the last accepted color line decides the check after the loop.
  struct Case {
    const char* line;
    std::string out;
  } cases[] = {
      {"screen 5", Err(Msg::BadParameter)},
      {"screen 824", Err(Msg::BadParameter)},
      {"screen 24", Err(Msg::BadParameter)},
      {"view (0,0)-(10,10)", Err(Msg::BadParameter)},
      {"view (0,0)-(17,18)", Err(Msg::BadParameter)},  // one text line needs 20 rows
      {"view (639,0)-(700,100)", Err(Msg::BadParameter)},
      {"view (0,0)-(17,19)", ""},
      {"view", ""},
      {"window (0,0)-(0,1)", Err(Msg::BadParameter)},
      {"window (0,0)-(1,1", Err(Msg::Syntax)},
      {"window (0,0)", Err(Msg::Syntax)},
      {"pset (\"a\",1)", Err(Msg::BadParameter)},
      {"pset (1//3,1)", Err(Msg::BadParameter)},
      {"pset (#i,1)", Err(Msg::BadParameter)},
      {"pset (1,1),\"x\"", Err(Msg::BadParameter)},
      {"pset 1,1", Err(Msg::Syntax)},
      {"line (0,0)(1,1)", Err(Msg::Syntax)},
      {"line (0,0)-(1,1),,\"c\"", Err(Msg::Syntax)},
      {"line (0,0)-(1,1),,b", Err(Msg::Syntax)},
      {"circle (0,0),5,,\"g\"", Err(Msg::Syntax)},
      {"circle (0,0),5,,1", Err(Msg::Syntax)},
      {"color = (16,1)", Err(Msg::BadParameter)},
      {"color = (1,0x1000000)", Err(Msg::BadParameter)},
      {"color = (1,0xFF0000)", ""},
      {"print dot(1)", Err(Msg::Syntax)},
      {"cls 4", Err(Msg::BadParameter)},
  };
  Do("screen 23");
  for (auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // A colour goes through two tables: palette gives the slot, dac holds its 24-bit value.
  EXPECT_EQ(g.gfx.dac[g.gfx.palette[1]], 0xFF0000u);
  Do("screen 1");
  EXPECT_EQ(Run("color = (8,1)"), Err(Msg::BadParameter));
  Do("color = (2,7)");
  // In mode 1 the second number goes into the palette entry itself, not into dac.
  EXPECT_EQ(g.gfx.palette[2], 0x07);
  Do("color");
  EXPECT_EQ(g.gfx.palette[2], 0x04);
  Do("screen 3,3,5");
  EXPECT_EQ(g.gfx.write_planes, 3);
  EXPECT_EQ(g.gfx.display_planes, 5);
  EXPECT_EQ(g.gfx.ymax, 399);
  Do("pset (0,0),15");
  // 15 & 3 = 3. Pixel returns the stored value, including plane 1, which the display mask 5 hides.
  EXPECT_EQ(Px(0, 0), 3);  // only the write planes change
  Do("screen 820");
  EXPECT_EQ(g.gfx.width, 800);
  EXPECT_EQ(g.gfx.ymax, 599);
}

// Draws the sixteen colours and a few shapes (the PNG reference scene).
void Scene() {
  // Sixteen bars of 40 pixels fill the width of 640. The stored reference picture shows this
  // scene, so a change here needs a new reference.
  for (int c = 0; c < 16; ++c) gfx::FillBox(c * 40, 0, c * 40 + 39, 39, c);
  gfx::Ellipse(320, 240, 100, 60, 14);
  gfx::Line(0, 479, 639, 60, 12);
  gfx::FillEllipse(500, 300, 40, 40, 9);
}

TEST_F(GraphicsTest, GraphicsTextAndMarks) {
  Do("screen 23");
  Do("gprint \"x\";");
  EXPECT_EQ(Run("print gposx;gposy"), " 8  0 \n");
  Do("gprint \"^2\";");
  // The raised 2 lies above the base cell: its lowest pixel above row 16 - 9.
  int lowest = -1;
  // Columns 8 to 15 hold only the raised 2. Rows grow downward, so the maximum is the lowest
  // pixel; if nothing was drawn it stays -1 and the first check fails.
  for (int y = 0; y < 40; ++y)
    for (int x = 8; x < 16; ++x)
      if (Px(x, y)) lowest = std::max(lowest, y);
  EXPECT_GT(lowest, 0);
  EXPECT_LT(lowest, 16);
  EXPECT_EQ(Run("print gposx;gposy"), " 16  0 \n");
  Do("gsize");
  // The line contains x\^2, where the backslash makes the mark an ordinary character: three cells
  // of 8 pixels, counted from column 0, where the bare gsize put the position.
  Do("gprint \"x\\^2\";");
  EXPECT_EQ(Run("print gposx"), " 24 \n");
  Do("gsize");
  Do("gprint \"a_{ij}^2\";");
  EXPECT_EQ(Run("print gposx;gposy"), " 24  0 \n");  // the 2 stacked over "ij"
  // The fifth argument 0 turns the marks off, so x^2 takes three plain cells instead of two.
  Do("gsize ,,,,0");
  Do("glocate 0,0");
  Do("gprint \"x^2\";");
  EXPECT_EQ(Run("print gposx"), " 24 \n");
  Do("gsize");
  Do("gprint 12;");  // numbers: no marks, sign position and blank
  EXPECT_EQ(Run("print gposx"), " 32 \n");
  Do("gprint");
  EXPECT_EQ(Run("print gposx;gposy"), " 0  20 \n");
  Do("gsize 12");
  EXPECT_EQ(g.gfx.char_w, 8);
  EXPECT_EQ(Run("gsize 100"), Err(Msg::BadParameter));
  EXPECT_EQ(Run("gsize 1.5"), Err(Msg::Syntax));
  EXPECT_EQ(Run("gsize -1"), Err(Msg::Syntax));
  Do("gsize 16,32,16,40");
  // 16 + 4 - 1 = 19 rows; the same formula gives 9 for a character of 16 rows.
  EXPECT_EQ(g.gfx.script_shift, 32 / 2 + 32 / 8 - 1);
  Do("gsize");
  // A double-byte character takes two cells.
  Do("glocate 0,100");
  Do("gprint \"\x93\xfa\";");
  EXPECT_EQ(Run("print gposx;gposy"), " 16  100 \n");
  EXPECT_GT(Count(7, 0, 100, 15, 115), 10);
  Do("glocate 10000,10000");
  // The position is clamped to one past the last pixel, while a negative one is refused.
  EXPECT_EQ(Run("print gposx;gposy"), " 640  480 \n");
  EXPECT_EQ(Run("glocate -1"), Err(Msg::BadParameter));
  // Past the bottom the view rolls up.
  Do("cls 2");
  Do("glocate 0,470");
  Do("gprint \"A\";");
  // From row 470 a pitch of 20 does not fit above row 479, so the picture and the position move up
  // by 20.
  EXPECT_EQ(g.gfx.ty, 450);  // rolled up by one pitch
  EXPECT_EQ(Run("roll 1.5"), Err(Msg::BadParameter));
  Do("cls 2");
  Do("pset (5,100),3");
  Do("roll 10");
  // Positive amounts move the picture up and to the left; the negative second amount below moves
  // it right, from x = 5 to 10.
  EXPECT_EQ(Px(5, 90), 3);
  Do("roll ,-5");
  EXPECT_EQ(Px(10, 90), 3);
  Do("roll 100000,100000");
  EXPECT_EQ(Count(3), 0);
  // Inside a view port, every direction, against a pixel model.
  std::mt19937 rng(5);
  // The pairs are rows, then columns. The port is 201 by 201, so the last three shifts leave
  // nothing of it, 201 being the smallest that does.
  for (auto [dy, dx] : {std::pair{7, 0}, {-3, 11}, {0, -250}, {-300, 2}, {5, 201}}) {
    Do("view (100,50)-(300,250)");
    for (int i = 0; i < 4000; ++i) gfx::SetPixel(int(rng() % 640), int(rng() % 480), int(rng() % 16));
    // Copied after the noise is drawn, so the model starts from what was really stored.
    const std::vector<uint8_t> was = g.gfx.pixels.Copy();
    Do("roll " + std::to_string(dy) + "," + std::to_string(dx));
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool in = x >= 100 && x <= 300 && y >= 50 && y <= 250;
        // The model looks backward: each pixel in the port comes from (x + dx, y + dy), or becomes
        // 0 if that source is outside the port. Pixels outside the port must not change.
        const int sx = x + dx, sy = y + dy;
        const bool from = sx >= 100 && sx <= 300 && sy >= 50 && sy <= 250;
        const int want = !in ? was[size_t(y) * 640 + size_t(x)] : from ? was[size_t(sy) * 640 + size_t(sx)] : 0;
        // Counted, so that a failure gives one message and not up to 307,200.
        wrong += Px(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << dy << "," << dx;
  }
  Do("view");
  Do("gcolor 4");
  Do("glocate 0,0");
  Do("gprint \"#\"");
  EXPECT_GT(Count(4, 0, 0, 7, 15), 5);
}

TEST_F(GraphicsTest, TextAndGraphicsScreensTogether) {
  // A graphics statement enters mode 23 by itself; cls 2 clears only the
  // picture, cls 3 both, cls the text alone.
  Do("pset (5,5),3");
  EXPECT_TRUE(g.gfx.active);
  EXPECT_EQ(g.gfx.mode, 23);
  EXPECT_EQ(Run("print 1"), " 1 \n");
  Do("cls");
  EXPECT_EQ(Px(5, 5), 3);
  Do("cls 2");
  EXPECT_EQ(Px(5, 5), 0);
  Do("pset (5,5),3");
  Do("cls 3");
  EXPECT_EQ(Px(5, 5), 0);
  // color without argument: the mode's colours again.
  Do("color = (1,0x123456)");
  Do("gcolor 2");
  Do("color");
  // The mode's own value for colour 1 is back in dac, and the text colour set by gcolor is 7
  // again.
  EXPECT_EQ(g.gfx.dac[g.gfx.palette[1]], 0x0000AAu);
  EXPECT_EQ(g.gfx.text_colour, 7);
  // console leaves the graphics screen; cls 2 in text mode does nothing.
  Do("console");
  EXPECT_FALSE(g.gfx.active);
  Do("cls 2");
  EXPECT_FALSE(g.gfx.active);
  // gprint goes to the graphics screen only.
  EXPECT_EQ(Run("gprint \"abc\""), "");
  EXPECT_TRUE(g.gfx.active);
  EXPECT_GT(Count(7, 0, 0, 23, 15), 10);
  EXPECT_EQ(Run("gprint = 1"), Err(Msg::Syntax));
}

TEST_F(GraphicsTest, PlaneEncodingEdgeCases) {
  // All zeros: a zero byte and 255 per 256 bytes, then the shorter run.
  std::string z = gfx::EncodePlane(std::vector<uint8_t>(600, 0), 80);
  // A run is a zero byte and its length less one: 600 = 256 + 256 + 88, and 88 - 1 = 0x57. The
  // explicit length is needed because the string contains zero bytes.
  EXPECT_EQ(z, std::string("\0\xFF\0\xFF\0\x57", 6));
  std::vector<uint8_t> back;
  ASSERT_TRUE(gfx::DecodePlane(z, 600, 80, back));
  EXPECT_EQ(back, std::vector<uint8_t>(600, 0));
  // Exactly 256 zeros, 257 zeros.
  EXPECT_EQ(gfx::EncodePlane(std::vector<uint8_t>(256, 0), 16), std::string("\0\xFF", 2));
  // 272 = 256 + 16, so the second run carries 15.
  EXPECT_EQ(gfx::EncodePlane(std::vector<uint8_t>(272, 0), 16), std::string("\0\xFF\0\x0F", 4));
  // Noise does not shrink: stored as it is.
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(800);
  for (auto& b : noise) b = uint8_t(rng() | 1);
  EXPECT_EQ(gfx::EncodePlane(noise, 80), std::string(noise.begin(), noise.end()));
  // Vertical stripes vanish in the differences; round trips of mixed data.
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<uint8_t> img(80 * 10);
    // About a quarter of the bytes are random; the rest are zero except for byte 5 of each 80-byte
    // row, which forms the stripe.
    for (size_t i = 0; i < img.size(); ++i) img[i] = (rng() % 4 == 0) ? uint8_t(rng()) : uint8_t(i % 80 == 5 ? 0xF0 : 0);
    std::string s = gfx::EncodePlane(img, 80);
    ASSERT_TRUE(gfx::DecodePlane(s, img.size(), 80, back));
    EXPECT_EQ(back, img);
  }
  // Damaged: a run past the raw size, a dangling zero, a short expansion.
  EXPECT_FALSE(gfx::DecodePlane(std::string("\0\xFF\0\xFF", 4), 300, 20, back));
  EXPECT_FALSE(gfx::DecodePlane(std::string("\x05\0", 2), 3, 1, back));
  EXPECT_FALSE(gfx::DecodePlane(std::string("\0\x01", 2), 3, 1, back));
}

TEST_F(GraphicsTest, PictureFileLayout) {
  Do("screen 23");
  std::string f = gfx::PictureImage();
  // Blank mode 23: blocks 0 and 2, four planes each, all zero runs.
  ASSERT_EQ(f.size(), 256u + 4 * 250 + 4 * 50);
  // Reads a little-endian word; the casts stop bytes above 0x7F from turning negative. It refers
  // to f itself, so after f is assigned again it reads the new file.
  auto w16 = [&](size_t at) { return uint8_t(f[at]) | uint8_t(f[at + 1]) << 8; };
  for (int p = 0; p < 4; ++p) {
    // The directory has 16 entries of 16 bytes, ordered by block, then plane: raw size at 0,
    // stored size at 4, bytes per row at 8. Block 0 holds 32000 / 80 = 400 rows, and 125 zero runs
    // take 250 bytes; block 2 holds the other 80 rows in 25 runs.
    EXPECT_EQ(w16(size_t(p) * 16), 32000);
    EXPECT_EQ(w16(size_t(p) * 16 + 4), 250);
    EXPECT_EQ(w16(size_t(p) * 16 + 8), 80);
    EXPECT_EQ(w16(size_t(4 + p) * 16), 0);  // block 1 skipped
    EXPECT_EQ(w16(size_t(8 + p) * 16), 6400);
    EXPECT_EQ(w16(size_t(8 + p) * 16 + 4), 50);
    EXPECT_EQ(w16(size_t(12 + p) * 16), 0);
  }
  for (size_t e = 0; e < 16; ++e)
    for (size_t o : {2, 6, 10, 12, 14}) EXPECT_EQ(w16(e * 16 + o), 0);
  EXPECT_EQ(f.substr(256, 4), std::string("\0\xFF\0\xFF", 4));
  // Only the display planes are stored.
  Do("screen 23,15,5");
  f = gfx::PictureImage();
  // Display mask 5 means planes 0 and 2, so two planes are written and the entry of plane 1 stays
  // empty.
  EXPECT_EQ(f.size(), 256u + 2 * 250 + 2 * 50);
  EXPECT_EQ(w16(16), 0);
}

TEST_F(GraphicsTest, PictureRoundTripsInEveryHeight) {
  for (const char* mode : {"screen 3", "screen 23", "screen 803", "screen 823", "screen 23,15,6"}) {
    SCOPED_TRACE(mode);
    Do(mode);
    Scene();
    std::mt19937 rng(11);
    // The range fits the largest mode; in the 640-pixel modes the test relies on SetPixel dropping
    // points off the screen.
    for (int i = 0; i < 3000; ++i) gfx::SetPixel(int(rng() % 800), int(rng() % 600), int(rng() % 16));
    std::vector<uint8_t> want = g.gfx.pixels.Copy();
    // Planes that are not displayed do not reach the file, so they must be missing from the
    // expected picture too.
    for (auto& v : want) v &= uint8_t(g.gfx.display_planes);
    const int mode_before = g.gfx.mode, dp = g.gfx.display_planes;
    std::string file = gfx::PictureImage();
    // Leaves the saved mode, so the load has to restore mode and display planes from the file
    // alone.
    Do("screen 0");
    gfx::LoadPicture(file);
    EXPECT_EQ(g.gfx.mode, mode_before == 23 || mode_before == 3 || mode_before >= 800 ? mode_before : 23);
    EXPECT_EQ(g.gfx.display_planes, dp);
    std::vector<uint8_t> got = g.gfx.pixels.Copy();
    for (size_t i = 0; i < got.size(); ++i) {
      size_t y = i / size_t(g.gfx.width);
      if (int(y) > g.gfx.ymax) want[i] = 0;  // rows below the usable height are not stored
    }
    // Compared inside EXPECT_TRUE, so a failure does not print whole screens.
    EXPECT_TRUE(got == want);
  }
}

TEST_F(GraphicsTest, GsaveAndGloadThroughFiles) {
  Do("screen 23");
  Scene();
  const std::string name = tmp_ + "PIC";
  std::vector<uint8_t> want = g.gfx.pixels.Copy();
  Do("gsave \"" + name + "\"");
  std::ifstream in(name + ".KXP", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, gfx::PictureImage());
  Do("gsave \"" + name + "\",\"N\"");  // replaces without the question
  Do("screen 3");
  // gload echoes the completed command, extension included, and does so even when the file turns
  // out to be missing.
  EXPECT_EQ(Run("gload \"" + name + "\""), "gload \"" + name + ".KXP\"\n");
  EXPECT_EQ(g.gfx.mode, 23);
  EXPECT_TRUE(g.gfx.pixels.Copy() == want);
  EXPECT_EQ(Run("gload \"" + tmp_ + "NONE\""), "gload \"" + tmp_ + "NONE.KXP\"\n" + Err(Msg::FileNotFound));
  EXPECT_EQ(Run("gsave \"" + name + "\",\"x\""), Err(Msg::Syntax));
  // Without a file part the FileSelector chooses, from the pattern in that
  // directory; cancelling changes nothing.
  static std::string asked_dir, asked_pattern;
  static files::Selection answer;
  files::file_selector = [](files::SelectMode, const std::string& dir, const std::string& pattern) {
    asked_dir = dir, asked_pattern = pattern;
    return answer;
  };
  const std::string dir = ::testing::TempDir();
  answer = {files::Selection::kCancelled, ""};
  Do("screen 3");
  EXPECT_EQ(Run("gload \"" + dir + "\""), "");
  EXPECT_EQ(asked_pattern, dir + "*.KXP");
  EXPECT_EQ(g.gfx.mode, 3);
  // The answer is relative to the directory and has no extension; gload adds both, as the echo
  // shows.
  answer = {files::Selection::kChosen, name.substr(dir.size())};
  EXPECT_EQ(Run("gload \"" + dir + "\""), "gload \"" + name + ".KXP\"\n");
  EXPECT_EQ(asked_dir, dir);
  EXPECT_TRUE(g.gfx.pixels.Copy() == want);
  answer = {files::Selection::kNoFiles, ""};
  EXPECT_EQ(Run("gload"), Err(Msg::FileNotFound));
  // The selector is global and would otherwise stay in place for later tests.
  files::file_selector = nullptr;
}

TEST_F(GraphicsTest, DamagedPicturesChangeNothing) {
  Do("screen 23");
  std::string good = gfx::PictureImage();
  // The good file is of mode 23 while the screen is in 803 with a picture, so a load that changes
  // mode or pixels before it finds the damage is noticed.
  Do("screen 803");
  Scene();
  const std::vector<uint8_t> before = g.gfx.pixels.Copy();
  // Takes the string by value and returns the changed copy, so calls can be nested and good stays
  // intact.
  auto set16 = [](std::string s, size_t at, unsigned v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
    return s;
  };
  // Offsets follow the directory: 4 and 8 are fields of the first entry, 4 * 16 is plane 0 of
  // block 1, and 16 * 8 is plane 0 of block 2. A raw size of 16000 at 80 bytes per row means 200
  // rows.
  struct Case {
    std::string file;
    Msg msg;
  } cases[] = {
      {good.substr(0, 100), Msg::DiskError},
      {good.substr(0, good.size() - 1), Msg::DiskError},
      {set16(good, 4, 300), Msg::DiskError},                 // stored size beyond the data
      {set16(good, 8, 40), Msg::DiskError},                  // wrong bytes per row
      {set16(set16(good, 0, 16000), 16 * 8, 0), Msg::BadParameter},  // height 200
      {set16(good, 4 * 16, 1600), Msg::DiskError},           // a plane in block 1 of mode 23
      {[&] { std::string s = good; s[256 + 1] = '\xFE'; return s; }(), Msg::DiskError},  // runs too long
      {set16(good, 0, 60000), Msg::DiskError},
  };
  for (auto& c : cases) {
    try {
      gfx::LoadPicture(c.file);
      ADD_FAILURE() << "accepted a damaged file";
    } catch (const KxError& e) {
      EXPECT_EQ(e.msg, c.msg);
    }
    EXPECT_EQ(g.gfx.mode, 803);
    EXPECT_TRUE(g.gfx.pixels.Copy() == before);
  }
  // A file without planes: a blank mode 23 with all planes shown.
  gfx::LoadPicture(std::string(256, '\0'));
  EXPECT_EQ(g.gfx.mode, 23);
  EXPECT_EQ(g.gfx.display_planes, 15);
}

#ifdef KX_HAVE_PNG
// Returns one 0xRRGGBB value per pixel, or an empty vector on failure, with w and h left as they
// were. Pixels are compared, not file bytes, because equal pictures may be compressed differently.
std::vector<uint32_t> DecodePng(const std::string& bytes, int& w, int& h) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, bytes.data(), bytes.size())) return {};
  // Set after the header is read and before PNG_IMAGE_SIZE, which computes the buffer from it;
  // libpng then converts whatever the file holds to three bytes per pixel.
  im.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, rgb.data(), 0, nullptr)) return {};
  w = int(im.width), h = int(im.height);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  return px;
}

TEST_F(GraphicsTest, PngMatchesTheStoredReference) {
  Do("screen 23");
  Scene();
  Do("glocate 200,400");
  Do("gprint \"y=x^2 \x93\xfa\x96\x7b\"");
  const std::string name = tmp_ + "scene.png";
  // The .png extension selects the PNG format instead of the .KXP layout.
  Do("gsave \"" + name + "\"");
  std::ifstream in(name, std::ios::binary);
  std::string made((std::istreambuf_iterator<char>(in)), {});
  std::ifstream ref(std::string(KX_TEST_DATA) + "/graphics_scene.png", std::ios::binary);
  ASSERT_TRUE(ref.good()) << "missing reference picture";
  std::string want((std::istreambuf_iterator<char>(ref)), {});
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  auto a = DecodePng(made, w1, h1), b = DecodePng(want, w2, h2);
  // Also guards the final comparison: two failed decodes would give equal empty vectors, but then
  // w1 would still be 0.
  ASSERT_EQ(w1, 640);
  ASSERT_EQ(h1, 480);
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(h1, h2);
  EXPECT_TRUE(a == b);
}
#else
TEST_F(GraphicsTest, PngMatchesTheStoredReference) {
  // Under the same test name, a build without libpng fails visibly instead of passing with one
  // test fewer.
  FAIL() << "libpng is missing (scripts/setup.sh installs libpng-dev): gsave cannot write PNG";
}
#endif

}  // namespace
}  // namespace kx::coretest

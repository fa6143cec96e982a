// The graphics layer: the BGI operations the program uses, over the one in-memory page of
// host/screen.h. Coordinates are pixels relative to the viewport, corners inclusive.
#pragma once

#include <cstdint>
#include <vector>

constexpr int16_t DETECT = 0;
constexpr int16_t HERC_DRIVER = 7; // Hercules monochrome, 720 x 348, 2 colours
constexpr int16_t VGA_DRIVER = 9;
constexpr int16_t HERC_MONO_HI = 0;
constexpr int16_t VGA_HI = 2; // 640 x 480, 16 colours

constexpr int16_t EMPTY_FILL = 0;
constexpr int16_t SOLID_FILL = 1;
constexpr int16_t USER_FILL = 12;

constexpr int16_t COPY_PUT = 0;

struct PointType {
    int16_t x, y;
};

// The two drivers held in the program, registered before InitGraph.
extern const char HERC_DRIVER_DATA[];
extern const char EGAVGA_DRIVER_DATA[];

void DetectGraph(int16_t& driver, int16_t& mode);
int16_t RegisterBGIdriver(const void* driver);
void InitGraph(int16_t& driver, int16_t& mode, const char* path);
void CloseGraph();
// The drawing state (colours, fill, viewport) as when the program is loaded.
void reset_graph_state();

void SetActivePage(int16_t page);
void SetVisualPage(int16_t page);
void SetViewPort(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip);
void ClearViewPort();
int16_t GetMaxX();
int16_t GetMaxY();
uint8_t GetMaxColor();

void SetBkColor(uint8_t colour);
uint8_t GetBkColor();
void SetColor(uint8_t colour);
uint8_t GetColor();
void SetFillStyle(int16_t pattern, uint8_t colour);
void SetFillPattern(const uint8_t pattern[8], uint8_t colour);

void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void FillPoly(int16_t count, const PointType* points);
void PutPixel(int16_t x, int16_t y, uint8_t colour);
uint8_t GetPixel(int16_t x, int16_t y);
// The pixels of row y from x = 0 to count - 1, each as GetPixel gives it (0 off the page).
void GetPixelRow(int16_t y, int16_t count, uint8_t* out);

// An area a drawing changed as a whole, for the list of texts on the page
// (text/screen_texts): a rectangle filled in one colour (a bar, a polygon that is a rectangle,
// a cleared viewport), an area saved as an image, an image put back. In page pixels, corners
// inclusive, clipped to the page.
struct PageCover {
    enum Kind : uint8_t { FILLED, SAVED, PUT };
    Kind kind;
    int16_t x1, y1, x2, y2;
    const void* image; // SAVED and PUT: the image's buffer
};
// While on, each such change is kept, in order, until taken; off drops what was kept. A list
// rather than a call through a pointer, which the browser build's asyncify would have to
// instrument in every drawing call that makes it.
void keep_page_covers(bool on);
std::vector<PageCover> take_page_covers();

uint32_t ImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer);
void PutImage(int16_t x, int16_t y, const void* buffer, int16_t mode);

// The floor: the benchmark scene drawn with SDL and OpenGL alone, in a window of the same size
// with the same GL state, swapping and polling events every frame. Prints "fps F" at the end.
//   ZERAFIN_BENCH_FRAMES  frames to time (after a warm-up)
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/framework/bench_quads.h"

// Draws the shared quad scene through SDL and fixed-function OpenGL and prints the frame rate as a
// baseline. Setup runs once, in the order GL needs: window attributes, window, context, then
// projection, texture and blend state. The loop then places each quad with BenchPlace, swaps and
// drains events, and only frames after the warm-up count.
int main(int, char**) {
  const char* env = std::getenv("ZERAFIN_BENCH_FRAMES");
  const long frames = env != nullptr ? std::atol(env) : kBenchDefaultFrames;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  // SDL reads these attributes when it creates the window and context, so they must be set first.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_Window* window = SDL_CreateWindow("Zerafin floor benchmark", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, 320, 213, SDL_WINDOW_OPENGL);
  // A failed window leaves the context null too, so one check covers both.
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
    return 1;
  }
  // Swaps must not wait for the display's refresh, which would cap the figure.
  SDL_GL_SetSwapInterval(0);

  glViewport(0, 0, 320, 213);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 320.0 / 213.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Rows are tightly packed RGB, 64 * 3 = 192 bytes, with no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto pixels = BenchTexturePixels();
  glTexImage2D(GL_TEXTURE_2D, 0, 3, kBenchTextureSize, kBenchTextureSize, 0, GL_RGB,
               GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_BLEND);
  // Every quad lies at depth -12 + 1 = -11, so turning corners that overlap a neighbour need the
  // equal case to pass and blend.
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  std::chrono::steady_clock::time_point start;
  for (long frame = 0; frame < kBenchWarmupFrames + frames; ++frame) {
    if (frame == kBenchWarmupFrames) start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int q = 0; q < kBenchQuads; ++q) {
      // Quad 7 at frame 10 is column 2, row 1: x 0, y -1, angle (30 + 119) % 360 = 149.
      const BenchQuadPlace place = BenchPlace(q, frame);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glTranslatef(place.x, place.y, place.z);
      // Rotating after the translation turns the quad about its own centre.
      glRotatef(static_cast<float>(place.angle), 0, 0, 1);
      glBindTexture(GL_TEXTURE_2D, texture);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex3f(-1, -1, 1);
      glTexCoord2f(1, 0);
      glVertex3f(1, -1, 1);
      glTexCoord2f(1, 1);
      glVertex3f(1, 1, 1);
      glTexCoord2f(0, 1);
      glVertex3f(-1, 1, 1);
      glEnd();
    }
    SDL_GL_SwapWindow(window);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // 3000 timed frames in 2 seconds print 1500.0.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("fps %.1f\n", static_cast<double>(frames) / seconds);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

#pragma once
// The GL the panels draw with in a browser: the OpenGL 1.x calls they make, over WebGL 2.
//
// Implements: immediate mode (glBegin/glEnd of quads, triangles, fans, strips and polygons, with
//   glVertex, glTexCoord and glColor), the model-view, projection and texture matrices with their
//   stacks (glLoadIdentity, glLoadMatrix, glTranslate, glRotate, glOrtho, gluPerspective, glGet
//   of a matrix, in doubles as well), 2D texturing as a capability with the texture environment's
//   modulate and replace, the attribute stack (glPushAttrib/glPopAttrib) over the state this
//   layer and the panels change (the capabilities, blending, the colour and depth masks and
//   functions, the stencil's function, operations and mask, the scissor box, the viewport, the
//   current colour and texture coordinate, the texture binding and environment, the matrix
//   mode, the clear values), glClearDepth in double, glGetDoublev; every other call goes to
//   WebGL as it stands. Vertices are drawn as WebGL triangles through one shader pair, with the
//   model-view and then the projection applied as GL applies them.
// Emulates: the old internal formats 1 to 4 of glTexImage2D (as luminance, luminance and
//   alpha, RGB and RGBA); GL_CLAMP as clamping to the edge; an empty RGBA texture made where the
//   frame has no alpha as RGB, so that a copy of the frame fills it (WebGL copies only into
//   formats the frame holds); a bound texture 0 as texturing off (desktop GL draws with an
//   incomplete texture as if texturing were off); GL_DRAW_BUFFER as the back buffer and
//   GL_BLEND_SRC and GL_BLEND_DST as their RGB halves; GL_VERSION as a 2.1 over the WebGL
//   version (any texture size works, as in GL 2.0); glShadeModel (always smooth), the quality
//   hints (perspective correction is always on) and glTexEnv's other modes as accepted with
//   nothing to do.
// Leaves out: lighting, fog, display lists, the accumulation buffer, glShadeModel(GL_FLAT),
//   lines and points drawn wider than one pixel, more texture units than one, the texture matrix
//   applied to coordinates, matrix-stack overflow errors (a push past 32 is not made).

// The layer's state back to GL's defaults on the page's WebGL context, as a new context has it.
void FixedGlContextStarted();
// Deletes the textures made since the context started (its textures go with it).
void FixedGlForgetTextures();

#include "app/Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

TForm1::~TForm1() = default;

void TForm1::Button1Click(TComponent*) {}

void TForm1::Button2Click(TComponent*) {}

void TForm1::ScrollBar1Change(TComponent*) {}

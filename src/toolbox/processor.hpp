#pragma once
// What the processor's vector units offer, asked once per process, so that
// code built for several widths can choose its own when it runs (by a
// function pointer or a branch: the sanitizers' builds cannot run ifuncs).
// Each width's code gives the same doubles; only the speed depends on this.

namespace torvale::toolbox {

bool has_avx();
bool has_avx2();

}  // namespace torvale::toolbox

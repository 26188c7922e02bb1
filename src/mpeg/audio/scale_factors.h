#pragma once
// Scale factors of one subband and the choice of how many of the three parts'
// factors a frame sends (scfsi, Table C.4).
namespace tovik {

// Index of the smallest table value that still covers `maxAbs`: the highest
// index 0..62 whose value is at least maxAbs; 0 when even 2.0 is too small.
int ScaleFactorIndex(double maxAbs);

// Picks the transmission pattern for the three parts' indices, adjusting them
// to what is sent, and returns scfsi (0..3).
int SelectScfsi(int scf[3]);

// Scale factors sent for an scfsi value: 3, 2, 1 or 2.
int ScaleFactorsSent(int scfsi);

}  // namespace tovik
